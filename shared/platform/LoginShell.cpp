/*
 * Chooses the shell for commands and builds its argument list, which differs only when the command
 * text traps exit and the shell resolves to dash.
 */
#include "shared/platform/LoginShell.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "shared/platform/RunSession.h"

namespace runyard::platform {

std::string loginShell() {
    if (const char* shell = std::getenv("SHELL"); shell && *shell) return shell;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry gives 0 with a null result, so both are tested. The strings lie in
    // buffer and are copied on return.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_shell && *result->pw_shell)
        return result->pw_shell;
    return "/bin/sh";
}

namespace {

bool isDash(const std::string& shell) {
    std::error_code error;
    // Links are followed first, so a /bin/sh that points to dash counts as dash. An empty or
    // unresolvable shell does not.
    const std::filesystem::path program = shell.empty() ? std::filesystem::path() : std::filesystem::canonical(shell, error);
    return !error && program.filename().string().rfind("dash", 0) == 0;
}

} // namespace

std::vector<std::string> loginShellArguments(const std::string& commandText, const std::string& shell) {
    // On the command text's own first line, so that the line numbers the shell reports stay the text's.
    if (commandTrapsExit(commandText) && isDash(shell)) return {"-l", "-i", "-c", "PS1= PS2=; " + commandText};
    return {"-l", "-i", "-c", commandText};
}

} // namespace runyard::platform
