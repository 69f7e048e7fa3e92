#include "shared/platform/LoginShell.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace runyard::platform {

std::string loginShell() {
    if (const char* shell = std::getenv("SHELL"); shell && *shell) return shell;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_shell && *result->pw_shell)
        return result->pw_shell;
    return "/bin/sh";
}

std::vector<std::string> loginShellArguments(const std::string& commandText) {
    return {"-l", "-i", "-c", commandText};
}

} // namespace runyard::platform
