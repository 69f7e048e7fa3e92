#include "tests/support/TerminalParity.h"

#include "shared/platform/RunSession.h"
#include "tests/support/TempEnvironment.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// A cleanup that takes a while: its own `sleep` must run to its end (status 0) for "late 0" and "bye 0".
const char* const posixSlowTrap =
    "trap 'sleep 2; echo \"late $?\"; exit 0' INT TERM; echo ready; while :; do sleep N; done; echo after";
const char* const posixSlowExitLast = "trap 'sleep 1; echo \"bye $?\"' EXIT; echo ready; sleep N";
const char* const posixSlowExitMore = "trap 'sleep 1; echo \"bye $?\"' EXIT; echo ready; sleep N; echo after";
const char* const posixSlowScript = "trap 'sleep 2; echo \"late $?\"; exit 0' INT TERM\n"
                                    "trap 'sleep 1; echo \"bye $?\"' EXIT\n"
                                    "echo ready\nsleep N\necho after\n";
const char* const fishSlowTrap = "function cleanup --on-signal INT --on-signal TERM; sleep 2; echo \"late $status\"; exit 0; end; "
                                 "echo ready; while true; sleep N; end; echo after";
const char* const fishSlowExitLast =
    "function bye --on-event fish_exit; sleep 1; echo \"bye $status\"; end; echo ready; sleep N";
const char* const fishSlowExitMore =
    "function bye --on-event fish_exit; sleep 1; echo \"bye $status\"; end; echo ready; sleep N; echo after";
const char* const fishSlowScript =
    "function cleanup --on-signal INT --on-signal TERM; sleep 2; echo \"late $status\"; exit 0; end\n"
    "function bye --on-event fish_exit; sleep 1; echo \"bye $status\"; end\n"
    "echo ready\nsleep N\necho after\n";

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
    // A cleanup runs to its end: its own programs are not signalled by the signal that started it. An INT
    // or TERM trap (as above, a terminal's bash ends its loop without it); an EXIT trap with the long
    // step last and with steps after it; a script that sets both, which ends with the status it chose
    // (fish's ends on the signal). The stop and the app's Stop have no terminal counterpart: the rows
    // say what Runyard does, by the same rule.
    {bash, "SlowTrapOnInterrupt", posixSlowTrap, Action::interrupt, {{"late 0", true}, {"after", false}}, 0, false},
    {bash, "SlowTrapOnStop", posixSlowTrap, Action::stop, {{"late 0", true}, {"after", false}}, 0, false},
    {bash, "SlowTrapOnTerminate", posixSlowTrap, Action::terminate, {{"late 0", true}, {"after", false}}, 0, false},
    {bash, "SlowExitLastOnInterrupt", posixSlowExitLast, Action::interrupt, {{"bye 0", true}}, 1, true},
    {bash, "SlowExitLastOnStop", posixSlowExitLast, Action::stop, {{"bye 0", true}}, 1, false},
    {bash, "SlowExitLastOnTerminate", posixSlowExitLast, Action::terminate, {{"bye 0", true}}, 129, false},
    {bash, "SlowExitMoreOnInterrupt", posixSlowExitMore, Action::interrupt, {{"bye 0", true}, {"after", false}}, 1, true},
    {bash, "SlowExitMoreOnStop", posixSlowExitMore, Action::stop, {{"bye 0", true}, {"after", false}}, 1, false},
    {bash, "SlowExitMoreOnTerminate", posixSlowExitMore, Action::terminate, {{"bye 0", true}, {"after", false}}, 129, false},
    {bash, "SlowScriptOnInterrupt", posixSlowScript, Action::interrupt, {{"late 0", true}, {"bye 0", true}, {"after", false}}, 0, true, true},
    {bash, "SlowScriptOnStop", posixSlowScript, Action::stop, {{"late 0", true}, {"bye 0", true}, {"after", false}}, 0, false, true},
    {bash, "SlowScriptOnTerminate", posixSlowScript, Action::terminate, {{"late 0", true}, {"bye 0", true}, {"after", false}}, 0, false, true},
    {dash, "SlowTrapOnInterrupt", posixSlowTrap, Action::interrupt, {{"late 0", true}, {"after", false}}, 0, true},
    {dash, "SlowTrapOnStop", posixSlowTrap, Action::stop, {{"late 0", true}, {"after", false}}, 0, false},
    {dash, "SlowTrapOnTerminate", posixSlowTrap, Action::terminate, {{"late 0", true}, {"after", false}}, 0, false},
    {dash, "SlowExitLastOnInterrupt", posixSlowExitLast, Action::interrupt, {{"bye 0", true}}, 130, true},
    {dash, "SlowExitLastOnStop", posixSlowExitLast, Action::stop, {{"bye 0", true}}, 130, false},
    {dash, "SlowExitLastOnTerminate", posixSlowExitLast, Action::terminate, {{"bye 0", true}}, 130, false},
    {dash, "SlowExitMoreOnInterrupt", posixSlowExitMore, Action::interrupt, {{"bye 0", true}, {"after", false}}, 130, true},
    {dash, "SlowExitMoreOnStop", posixSlowExitMore, Action::stop, {{"bye 0", true}, {"after", false}}, 130, false},
    {dash, "SlowExitMoreOnTerminate", posixSlowExitMore, Action::terminate, {{"bye 0", true}, {"after", false}}, 130, false},
    {dash, "SlowScriptOnInterrupt", posixSlowScript, Action::interrupt, {{"late 0", true}, {"bye 0", true}, {"after", false}}, 0, true, true},
    {dash, "SlowScriptOnStop", posixSlowScript, Action::stop, {{"late 0", true}, {"bye 0", true}, {"after", false}}, 0, false, true},
    {dash, "SlowScriptOnTerminate", posixSlowScript, Action::terminate, {{"late 0", true}, {"bye 0", true}, {"after", false}}, 0, false, true},
    {zsh, "SlowTrapOnInterrupt", posixSlowTrap, Action::interrupt, {{"late 0", true}, {"after", false}}, 0, true},
    {zsh, "SlowTrapOnStop", posixSlowTrap, Action::stop, {{"late 0", true}, {"after", false}}, 0, false},
    {zsh, "SlowTrapOnTerminate", posixSlowTrap, Action::terminate, {{"late 0", true}, {"after", false}}, 0, false},
    {zsh, "SlowExitLastOnInterrupt", posixSlowExitLast, Action::interrupt, {{"bye 0", false}}, 130, true},
    {zsh, "SlowExitLastOnStop", posixSlowExitLast, Action::stop, {{"bye 0", false}}, 130, false},
    {zsh, "SlowExitLastOnTerminate", posixSlowExitLast, Action::terminate, {{"bye 0", true}}, 1, false},
    {zsh, "SlowExitMoreOnInterrupt", posixSlowExitMore, Action::interrupt, {{"bye 0", false}, {"after", false}}, 130, true},
    {zsh, "SlowExitMoreOnStop", posixSlowExitMore, Action::stop, {{"bye 0", false}, {"after", false}}, 130, false},
    {zsh, "SlowExitMoreOnTerminate", posixSlowExitMore, Action::terminate, {{"bye 0", true}, {"after", false}}, 1, false},
    {zsh, "SlowScriptOnInterrupt", posixSlowScript, Action::interrupt, {{"late 0", true}, {"bye 0", true}, {"after", false}}, 0, true, true},
    {zsh, "SlowScriptOnStop", posixSlowScript, Action::stop, {{"late 0", true}, {"bye 0", true}, {"after", false}}, 0, false, true},
    {zsh, "SlowScriptOnTerminate", posixSlowScript, Action::terminate, {{"late 0", true}, {"bye 0", true}, {"after", false}}, 0, false, true},
    {fish, "SlowTrapOnInterrupt", fishSlowTrap, Action::interrupt, {{"late 0", true}, {"after", false}}, 130, true},
    {fish, "SlowTrapOnStop", fishSlowTrap, Action::stop, {{"late 0", true}, {"after", false}}, 130, false},
    {fish, "SlowTrapOnTerminate", fishSlowTrap, Action::terminate, {{"late 0", true}, {"after", false}}, 143, false},
    {fish, "SlowExitLastOnInterrupt", fishSlowExitLast, Action::interrupt, {{"bye 0", false}}, 130, true},
    {fish, "SlowExitLastOnStop", fishSlowExitLast, Action::stop, {{"bye 0", false}}, 130, false},
    {fish, "SlowExitLastOnTerminate", fishSlowExitLast, Action::terminate, {{"bye 0", false}}, 143, false},
    {fish, "SlowExitMoreOnInterrupt", fishSlowExitMore, Action::interrupt, {{"bye 0", false}, {"after", false}}, 130, true},
    {fish, "SlowExitMoreOnStop", fishSlowExitMore, Action::stop, {{"bye 0", false}, {"after", false}}, 130, false},
    {fish, "SlowExitMoreOnTerminate", fishSlowExitMore, Action::terminate, {{"bye 0", false}, {"after", false}}, 143, false},
    {fish, "SlowScriptOnInterrupt", fishSlowScript, Action::interrupt, {{"late 0", true}, {"bye 0", true}, {"after", false}}, 130, true, true},
    {fish, "SlowScriptOnStop", fishSlowScript, Action::stop, {{"late 0", true}, {"bye 0", true}, {"after", false}}, 130, false, true},
    {fish, "SlowScriptOnTerminate", fishSlowScript, Action::terminate, {{"late 0", true}, {"bye 0", true}, {"after", false}}, 143, false, true},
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

std::string commandOf(const Row& row, const std::string& digits, const std::string& folder) {
    std::string text = row.command;
    for (size_t at = text.find('N'); at != std::string::npos; at = text.find('N', at + 1))
        if (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '.' || text[at - 1] == '\n'))
            text.replace(at, 1, digits);
    if (!row.script) return text;
    const std::string path = (folder.empty() ? std::string("/tmp") : folder) + "/traps-" + digits;
    writeFile(path, std::string("#!") + row.shell + "\n" + text);
    ::chmod(path.c_str(), 0700);
    return path;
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

const char* const promptingProfile = "PS1='profile-prompt> '; PS2='profile-more> '\n";

bool hasPromptLine(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        for (const char* prompt : {"$", "#"})
            if (line == prompt || line.rfind(std::string(prompt) + " ", 0) == 0) return true;
        if (line.find("profile-prompt>") != std::string::npos || line.find("profile-more>") != std::string::npos)
            return true;
        at = end + 1;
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
