#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace runyard::platform {

// Searches $PATH (or `searchPath` when given) for an executable regular file called `name`.
// A name that contains "/" is checked as it stands.
std::optional<std::filesystem::path> which(const std::string& name, const char* searchPath = nullptr);

} // namespace runyard::platform
