#pragma once
// The login shell that runs every command.
#include <string>
#include <vector>

namespace runyard::platform {

// $SHELL when set and not empty, else the user's shell from the password database, else "/bin/sh".
std::string loginShell();

// The arguments after `shell`: "-l", "-i", "-c", <command text>. dash, let go on an interrupt to run
// its command line's exit trap, reads its standard input (at its end) and prompts for it first; its
// command text then begins by emptying its prompts, after its start-up files (which may set them) and
// without marking them for export, so that no prompt becomes a line of the run's output.
std::vector<std::string> loginShellArguments(const std::string& commandText, const std::string& shell = {});

} // namespace runyard::platform
