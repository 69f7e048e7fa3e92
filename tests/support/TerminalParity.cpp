#include "tests/support/TerminalParity.h"

#include "shared/platform/RunSession.h"
#include "tests/support/TempEnvironment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace runyard::test::parity {

namespace {

using namespace std::chrono_literals;

constexpr const char* bash = "/bin/bash";
constexpr const char* dash = "/bin/sh";
constexpr const char* zsh = "/usr/bin/zsh";
constexpr const char* fish = "/usr/bin/fish";

const char* const posixTrapList = "trap 'echo cleanup-ran; exit 0' INT TERM; echo ready; sleep N; echo after";
const char* const posixExitTrap = "trap 'echo exit-trap' EXIT; echo ready; sleep N; echo after";
const char* const posixExitTrapLoop = "trap 'echo exit-trap' EXIT; echo ready; while :; do sleep 0.N; done; echo after";
const char* const plainList = "echo ready; sleep N; echo after";
const char* const posixTty = "echo to-tty > /dev/tty; read -r x < /dev/tty; echo read-ended $?; echo after";
// fish's own `read` takes a terminal for a user at a keyboard: it ends the shell (status 1) where
// nobody is. A program that reads the terminal gets the end of input.
const char* const fishTty = "echo to-tty > /dev/tty; cat /dev/tty; echo read-ended $status; echo after";
const char* const fishTrapList =
    "function cleanup --on-signal INT; echo cleanup-ran; exit 0; end; echo ready; sleep N; echo after";
const char* const posixTermTrap = "trap 'echo cleanup-ran; exit 3' TERM; echo ready; sleep N; echo after";
const char* const fishTermTrap =
    "function cleanup --on-signal TERM; echo cleanup-ran; exit 3; end; echo ready; sleep N; echo after";
const char* const fishExitEvent = "function bye --on-event fish_exit; echo exit-trap; end; echo ready; sleep N; echo after";

const std::vector<Row> table = {
    // An INT trap runs on Ctrl+C and chooses the status; nothing after the step runs. A terminal's
    // bash runs its INT trap only when the shell itself gets the Ctrl-C, not while a job holds the
    // terminal (it goes on with the list): a run's shell always gets it, so the trap runs.
    {bash, "TrapOnInterrupt", posixTrapList, Action::interrupt, {{"cleanup-ran", true}, {"after", false}}, 0, false},
    {dash, "TrapOnInterrupt", posixTrapList, Action::interrupt, {{"cleanup-ran", true}, {"after", false}}, 0, true},
    {zsh, "TrapOnInterrupt", posixTrapList, Action::interrupt, {{"cleanup-ran", true}, {"after", false}}, 0, true},
    // fish's handler runs; the run ends on the interrupt.
    {fish, "TrapOnInterrupt", fishTrapList, Action::interrupt, {{"cleanup-ran", true}, {"after", false}}, 130, true},
    // The stop's first rung is an interrupt: the trap runs.
    {bash, "TrapOnStop", posixTrapList, Action::stop, {{"cleanup-ran", true}, {"after", false}}, 0, false},
    {dash, "TrapOnStop", posixTrapList, Action::stop, {{"cleanup-ran", true}, {"after", false}}, 0, false},
    {zsh, "TrapOnStop", posixTrapList, Action::stop, {{"cleanup-ran", true}, {"after", false}}, 0, false},
    {fish, "TrapOnStop", fishTrapList, Action::stop, {{"cleanup-ran", true}, {"after", false}}, 130, false},
    // A TERM trap runs on a stop by SIGTERM and chooses the status (fish ends on the signal).
    {bash, "TrapOnTerminate", posixTermTrap, Action::terminate, {{"cleanup-ran", true}, {"after", false}}, 3, false},
    {dash, "TrapOnTerminate", posixTermTrap, Action::terminate, {{"cleanup-ran", true}, {"after", false}}, 3, false},
    {zsh, "TrapOnTerminate", posixTermTrap, Action::terminate, {{"cleanup-ran", true}, {"after", false}}, 3, false},
    {fish, "TrapOnTerminate", fishTermTrap, Action::terminate, {{"cleanup-ran", true}, {"after", false}}, 143, false},
    // An EXIT trap runs where the same shell in a terminal runs it on Ctrl+C: bash ends the command line
    // (status 1) and dash reads the end of its input (130) after it; zsh and fish end without it.
    {bash, "ExitTrapOnInterrupt", posixExitTrap, Action::interrupt, {{"exit-trap", true}, {"after", false}}, 1, true},
    {dash, "ExitTrapOnInterrupt", posixExitTrap, Action::interrupt, {{"exit-trap", true}, {"after", false}}, 130, true},
    {zsh, "ExitTrapOnInterrupt", posixExitTrap, Action::interrupt, {{"exit-trap", false}, {"after", false}}, 130, true},
    {fish, "ExitTrapOnInterrupt", fishExitEvent, Action::interrupt, {{"exit-trap", false}, {"after", false}}, 130, true},
    {bash, "ExitTrapLoopOnInterrupt", posixExitTrapLoop, Action::interrupt, {{"exit-trap", true}, {"after", false}}, 1, true},
    {dash, "ExitTrapLoopOnInterrupt", posixExitTrapLoop, Action::interrupt, {{"exit-trap", true}, {"after", false}}, 130, true},
    // The tool's stop begins with an interrupt: the same as Ctrl+C.
    {bash, "ExitTrapOnStop", posixExitTrap, Action::stop, {{"exit-trap", true}, {"after", false}}, 1, false},
    {dash, "ExitTrapOnStop", posixExitTrap, Action::stop, {{"exit-trap", true}, {"after", false}}, 130, false},
    // A stop by SIGTERM is a terminal going away: bash and zsh run the trap on the hang-up (129, and
    // zsh's 1), dash on the end of its input; fish never emits fish_exit when a signal ends it.
    {bash, "ExitTrapOnTerminate", posixExitTrap, Action::terminate, {{"exit-trap", true}, {"after", false}}, 129, false},
    {dash, "ExitTrapOnTerminate", posixExitTrap, Action::terminate, {{"exit-trap", true}, {"after", false}}, 130, false},
    {zsh, "ExitTrapOnTerminate", posixExitTrap, Action::terminate, {{"exit-trap", true}, {"after", false}}, 1, false},
    {fish, "ExitTrapOnTerminate", fishExitEvent, Action::terminate, {{"exit-trap", false}, {"after", false}}, 143, false},
    {zsh, "ExitTrapLoopOnTerminate", posixExitTrapLoop, Action::terminate, {{"exit-trap", true}, {"after", false}}, 1, false},
    // Without traps an interrupted list ends at the interrupted step and the run reports the interrupt
    // (a terminal's bash ends it with 1).
    {bash, "ListOnInterrupt", plainList, Action::interrupt, {{"after", false}}, 130, false},
    {dash, "ListOnInterrupt", plainList, Action::interrupt, {{"after", false}}, 130, true},
    {zsh, "ListOnInterrupt", plainList, Action::interrupt, {{"after", false}}, 130, true},
    {fish, "ListOnInterrupt", plainList, Action::interrupt, {{"after", false}}, 130, true},
    // What goes to /dev/tty is output; a read from it ends at once with end of input (a terminal
    // would wait for a key, so the terminal is no reference here).
    {bash, "DevTty", posixTty, Action::none, {{"to-tty", true}, {"read-ended 1", true}, {"after", true}}, 0, false},
    {dash, "DevTty", posixTty, Action::none, {{"to-tty", true}, {"read-ended 1", true}, {"after", true}}, 0, false},
    {zsh, "DevTty", posixTty, Action::none, {{"to-tty", true}, {"read-ended 1", true}, {"after", true}}, 0, false},
    {fish, "DevTty", fishTty, Action::none, {{"to-tty", true}, {"read-ended 0", true}, {"after", true}}, 0, false},
};

} // namespace

const std::vector<Row>& rows() {
    return table;
}

std::string commandOf(const Row& row, const std::string& digits) {
    std::string text = row.command;
    for (size_t at = text.find('N'); at != std::string::npos; at = text.find('N', at + 1))
        if (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '.')) text.replace(at, 1, digits);
    return text;
}

bool hasLine(const std::string& text, const std::string& line) {
    size_t at = 0;
    while ((at = text.find(line, at)) != std::string::npos) {
        const bool starts = at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
        const size_t end = at + line.size();
        const bool ends = end == text.size() || text[end] == '\n' || text[end] == '\r';
        if (starts && ends) return true;
        at = end;
    }
    return false;
}

bool sleepRunsIn(pid_t sid) {
    for (pid_t member : platform::sessionMembers(sid, 0)) {
        std::string comm = readFile("/proc/" + std::to_string(member) + "/comm");
        if (comm == "sleep\n") return true;
    }
    return false;
}

Outcome inTerminal(const std::string& shell, const std::string& command, Action action) {
    Outcome outcome;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return outcome;
    const std::string slave = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        restoreDefaultSignals(); // a terminal starts its shell so, whatever this test inherited
        setsid();
        const int tty = open(slave.c_str(), O_RDWR);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        execl(shell.c_str(), shell.c_str(), "-l", "-i", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool typed = action != Action::interrupt;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{master, POLLIN, 0};
        if (poll(&entry, 1, 50) > 0) {
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break; // EIO: nothing has the terminal open any more
            outcome.printed.append(buffer, size_t(n));
        }
        if (!typed && outcome.printed.find("ready") != std::string::npos && sleepRunsIn(pid)) {
            const char interrupt = 0x03;
            typed = write(master, &interrupt, 1) == 1;
        }
    }
    // The terminal echoes the typed key as "^C"; it is no line of the shell's.
    for (size_t at = outcome.printed.find("^C"); at != std::string::npos; at = outcome.printed.find("^C", at))
        outcome.printed.erase(at, 2);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(100ms);
    if (waitpid(pid, &status, WNOHANG) == 0 && kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else {
        outcome.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    close(master);
    return outcome;
}


} // namespace runyard::test::parity
