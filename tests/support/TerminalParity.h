#pragma once
// The table of the terminal-parity harness, shared by the tool's and the app engine's suites: commands
// that set traps, interrupted lists and /dev/tty use, each with what a run of it prints, how it ends and
// whether the same shell in a real terminal does the same; and the terminal run itself.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace runyard::test::parity {

// What is done to the run once it printed "ready": Ctrl+C, the tool's stop (its ladder begins with an
// interrupt), or a stop by SIGTERM (the app's Stop; SIGTERM to a foreground `runyard run`).
enum class Action { none, interrupt, stop, terminate };

// What a run printed and how it ended.
struct Outcome {
    std::string printed;
    int status = -1; // -1: did not end in time
};

struct Row {
    const char* shell;
    const char* name;
    // " N" (and ".N") stands for digits that mark the case's sleeps.
    const char* command;
    Action action;
    // Lines whose presence is compared.
    std::vector<std::pair<const char*, bool>> lines;
    // The end status through Runyard.
    int status;
    // The same shell in a terminal prints the same of these lines and ends with the same status (else
    // the row is what Runyard does on purpose, or there is no terminal counterpart).
    bool likeTerminal;
    // The command is a script file of the row's shell with this text, run by its path.
    bool script = false;
};

const std::vector<Row>& rows();

// `text` holds `line` as a whole line.
bool hasLine(const std::string& text, const std::string& line);

// A start-up file (~/.profile) that sets the prompts to texts of its own, as a user's may.
extern const char* const promptingProfile;
// A line of `text` is a shell's prompt: the default ones ("$ ", "# ") or those of promptingProfile.
bool hasPromptLine(const std::string& text);

// The row's command with its sleeps marked by `digits`. A script row's text is written to a script file
// in `folder` first, and the command is its path.
std::string commandOf(const Row& row, const std::string& digits, const std::string& folder = {});

// Whether a process of session `sid` runs `sleep`: the step that a signal is meant to meet has begun
// (the shell forked it and it exec'd), rather than the shell between its steps.
bool sleepRunsIn(pid_t sid);

// The shell in a pseudo-terminal of its own, as a terminal starts it: the leader of a new session with
// the terminal as its controlling terminal and its output; standard input at its end, as a run's is.
// For an interrupt, Ctrl+C (0x03) is typed once "ready" has been printed.
Outcome inTerminal(const std::string& shell, const std::string& command, Action action);

} // namespace runyard::test::parity
