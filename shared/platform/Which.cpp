/*
 * Tries the directories of a colon-separated path in order and returns the first match, or none.
 */
#include "shared/platform/Which.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace runyard::platform {

namespace {
bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    // stat() follows symbolic links, so a link to a program counts, while S_ISREG keeps out
    // directories, which often carry the execute bit too.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}
} // namespace

std::optional<std::filesystem::path> which(const std::string& name, const char* searchPath) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (isExecutableFile(name)) return std::filesystem::path(name);
        return std::nullopt;
    }
    const char* path = searchPath ? searchPath : std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest(path);
    while (true) {
        size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // An empty entry means the current directory: "/bin::/usr/bin" tries ./name second.
        std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : std::string(dir)) / name;
        if (isExecutableFile(candidate)) return candidate;
        // The last entry has no colon after it, and substr() has already taken all that was left.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

} // namespace runyard::platform
