#pragma once
// Asks a new interactive login shell of the user for its PATH. The shell runs in a session of its own
// (no controlling terminal), with standard input and error on /dev/null, at most `timeLimit`; its
// output is capped. Callable from any thread.
#include <QString>
#include <chrono>
#include <optional>
#include <string>

namespace runyard::shellprobe {

inline constexpr const char* marker = "__RY_PATH__";
inline constexpr std::chrono::milliseconds defaultTimeLimit{5000};
inline constexpr size_t outputLimit = 256 * 1024;

// The shell the probe and the advice use: $SHELL when set and not empty, else the password
// database's shell, else /bin/sh.
std::string probeShell();

// The text after the first marker, trimmed; none without a marker, for invalid UTF-8 or when empty.
std::optional<QString> parseProbeOutput(const std::string& output);

// Runs `<shell> -l -i -c "printf '%s' \"__RY_PATH__$PATH\""`. None when the shell is not an executable
// file, cannot be started, runs past the time limit (its whole session is killed) or prints no value.
std::optional<QString> loginShellPath(const std::string& shell,
                                      std::chrono::milliseconds timeLimit = defaultTimeLimit);

} // namespace runyard::shellprobe
