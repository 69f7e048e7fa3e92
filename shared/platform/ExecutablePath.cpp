/*
 * Reads the kernel's link to the running program; a failed read gives an empty path instead of an
 * exception.
 */
#include "shared/platform/ExecutablePath.h"

namespace runyard::platform {

std::filesystem::path currentExecutablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

} // namespace runyard::platform
