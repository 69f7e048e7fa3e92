#pragma once
// How the app runs a command: the login shell, the child's environment and arguments, and the splitting
// of a command text into the steps of a chain at each && outside quotes. Stateless; callable from any
// thread.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace runyard {

using ChildEnvironment = std::map<std::string, std::string>;

namespace ShellLauncher {

// $SHELL when set and not empty, else the user's shell from the password database, else "/bin/sh".
std::string loginShell();

// The app's own environment with FORCE_COLOR, CLICOLOR_FORCE, TERM, COLORTERM and PYTHONUNBUFFERED forced.
ChildEnvironment colorEnvironment();

// colorEnvironment() with the command's own variables written over it.
ChildEnvironment mergedEnvironment(const std::optional<ChildEnvironment>& commandEnvironment);

// Replaces typographic quotes with straight ones.
std::string normalizeQuotes(const std::string& text);

// What runs a command: "<shell> -l -i -c <text>" in the tilde-expanded directory with the merged
// environment.
struct ShellInvocation {
    std::string program;
    std::vector<std::string> arguments; // after the program's own name
    std::string workingDirectory;
    ChildEnvironment environment;
};
ShellInvocation shellInvocation(const std::string& command, const std::string& workingDirectory,
                                const std::optional<ChildEnvironment>& environment);

// The path after tilde expansion exists and is a directory.
bool isExistingDirectory(const std::string& path);

} // namespace ShellLauncher

namespace CommandSplitter {

// The trimmed, non-empty parts between the && operators that stand outside quotes.
std::vector<std::string> splitChain(const std::string& text);

// A part of the chain is "cd", or begins with "cd " or "cd" and a tab.
bool containsDirectoryChange(const std::string& text);

} // namespace CommandSplitter

} // namespace runyard
