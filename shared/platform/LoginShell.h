#pragma once
// The login shell that runs every command.
#include <string>
#include <vector>

namespace runyard::platform {

// $SHELL when set and not empty, else the user's shell from the password database, else "/bin/sh".
std::string loginShell();

// The arguments after the shell: "-l", "-i", "-c", <command text>.
std::vector<std::string> loginShellArguments(const std::string& commandText);

} // namespace runyard::platform
