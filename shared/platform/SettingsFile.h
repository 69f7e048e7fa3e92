#pragma once
// The settings file: one JSON object whose keys are the settings keys.
// Both programs read it; only the app writes it, atomically.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shared/platform/Paths.h"

namespace runyard::platform {

// The whole object. A missing or unreadable file, or one that is not a JSON object, reads as {}.
nlohmann::json readSettingsFile(const std::filesystem::path& file = settingsFilePath());

struct SettingsFileContents {
    nlohmann::json values = nlohmann::json::object();
    // Something is there that does not read as a settings object (bad JSON, other bytes, another JSON
    // value, no permission to read): writing over it would destroy it.
    bool unreadable = false;
};
// The object, and whether the file is there but unreadable. A missing or empty file is not unreadable.
SettingsFileContents readSettingsFileContents(const std::filesystem::path& file = settingsFilePath());

// Moves an unreadable settings file aside, next to itself, as "<name>.unreadable-<UTC yyyyMMddTHHmmssZ>"
// ("-2", "-3", ... added when that name is taken). Returns the new path, or none with `error` filled.
std::optional<std::filesystem::path> setAsideSettingsFile(const std::filesystem::path& file,
                                                          std::chrono::system_clock::time_point now,
                                                          std::string* error = nullptr);

// Writes the whole object: temporary file in the same folder, fsync, rename; mode 0600, folder 0700.
// Returns false and fills `error` when it could not; the old file is then untouched.
// Why the settings file could not be written now, or none when nothing stands in the way: a folder (or
// anything but a file) where the file belongs, or a folder that takes no new file (the write makes a
// temporary file beside it and renames it over the file). Writes nothing.
std::optional<std::string> settingsFileWriteProblem(const std::filesystem::path& file = settingsFilePath());

bool writeSettingsFile(const nlohmann::json& object, std::string* error = nullptr,
                       const std::filesystem::path& file = settingsFilePath());

} // namespace runyard::platform
