#pragma once
// The settings file: one JSON object whose keys are the settings keys.
// Both programs read it; only the app writes it, atomically.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "shared/platform/Paths.h"

namespace runyard::platform {

// The whole object. A missing or unreadable file, or one that is not a JSON object, reads as {}.
nlohmann::json readSettingsFile(const std::filesystem::path& file = settingsFilePath());

// Writes the whole object: temporary file in the same folder, fsync, rename; mode 0600, folder 0700.
// Returns false and fills `error` when it could not; the old file is then untouched.
bool writeSettingsFile(const nlohmann::json& object, std::string* error = nullptr,
                       const std::filesystem::path& file = settingsFilePath());

} // namespace runyard::platform
