#pragma once
#include <filesystem>

namespace runyard::platform {

// The running program's own executable (/proc/self/exe, resolved).
std::filesystem::path currentExecutablePath();

} // namespace runyard::platform
