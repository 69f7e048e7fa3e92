#include "shared/platform/RunSession.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <map>
#include <regex>
#include <thread>
#include <utility>

#include "shared/platform/ProcessInfo.h"

namespace runyard::platform {

namespace {

struct StatLine {
    char state = 0;
    long parent = 0;
    long group = 0;
    long session = 0;
    unsigned long long startTicks = 0;
};

bool readStat(pid_t pid, StatLine& line) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[1024];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return false;
    buffer[n] = '\0';
    const char* close = std::strrchr(buffer, ')');
    if (!close) return false;
    // After the command name: state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt
    // utime stime cutime cstime priority nice num_threads itrealvalue starttime.
    long ignored = 0;
    int fields = std::sscanf(close + 1,
                             " %c %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %llu",
                             &line.state, &line.parent, &line.group, &line.session, &ignored, &ignored, &ignored,
                             &ignored, &ignored, &ignored, &ignored, &ignored, &ignored, &ignored, &ignored,
                             &ignored, &ignored, &ignored, &ignored, &line.startTicks);
    return fields == 20;
}

int64_t seconds(unsigned long long ticks) {
    static const long perSecond = [] {
        long t = sysconf(_SC_CLK_TCK);
        return t > 0 ? t : 100L;
    }();
    return int64_t(ticks / (unsigned long long)perSecond);
}

bool isGone(char state) {
    return state == 'Z' || state == 'X';
}

// Calls `visit(pid, line)` for every process listed in /proc whose stat line could be read.
template <class Visit> void forEachProcess(Visit visit) {
    DIR* dir = opendir("/proc");
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        StatLine line;
        if (readStat(pid_t(pid), line)) visit(pid_t(pid), line);
    }
    closedir(dir);
}

// The zombies of the session led by `sid` (its members that have ended and wait to be reaped).
std::vector<pid_t> sessionZombies(pid_t sid) {
    std::vector<pid_t> zombies;
    forEachProcess([&](pid_t pid, const StatLine& line) {
        if (pid != sid && line.session == sid && line.state == 'Z') zombies.push_back(pid);
    });
    return zombies;
}

// Whether `signal` waits, undelivered, for the process (SigPnd or ShdPnd of /proc/<pid>/status).
bool isPending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const unsigned long long bit = 1ULL << (signal - 1);
    while (std::getline(status, line)) {
        const bool pending = line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0;
        if (pending && (std::strtoull(line.c_str() + 7, nullptr, 16) & bit)) return true;
    }
    return false;
}

// The process's name (/proc/<pid>/comm): its program's, or its parent's while it has not exec'd one.
std::string nameOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

struct ChildEnd {
    long parent = 0;
    unsigned long long startTicks = 0;
    int waitStatus = 0;
};

// The wait status of an ended process, from the last field of /proc/<pid>/stat (exit_code).
bool readEnd(pid_t pid, ChildEnd& end) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::ifstream file(path);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::vector<std::string> fields; // from the state (field 3) on
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    // Field 52 (exit_code) exists since Linux 3.5.
    if (fields.size() < 50) return false;
    end.parent = std::strtol(fields[1].c_str(), nullptr, 10);
    end.startTicks = std::strtoull(fields[19].c_str(), nullptr, 10);
    end.waitStatus = int(std::strtol(fields[49].c_str(), nullptr, 10));
    return true;
}

enum class Leader { alive, gone, foreign };

// The session's leader as the run knows it: the same process (alive or an unreaped zombie), gone, or
// another process that now has its id.
Leader leaderState(pid_t sid, int64_t leaderStartTime, StatLine& line) {
    if (!readStat(sid, line)) return Leader::gone;
    if (seconds(line.startTicks) != leaderStartTime) return Leader::foreign;
    return isGone(line.state) ? Leader::gone : Leader::alive;
}

bool refused(pid_t sid) {
    return sid <= 1 || sid == getsid(0) || sid == getpgrp() || sid == getpid();
}

std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

enum class Disposition { byDefault, caught, unreachable };

// How the process takes `signal` now: by its default action, in a handler, or not at all (ignored or
// blocked), from /proc/<pid>/status.
Disposition dispositionOf(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const unsigned long long bit = 1ULL << (signal - 1);
    Disposition result = Disposition::byDefault;
    while (std::getline(status, line)) {
        const bool unreachable = line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0;
        const bool caught = line.rfind("SigCgt:", 0) == 0;
        if (!unreachable && !caught) continue;
        if (!(std::strtoull(line.c_str() + 7, nullptr, 16) & bit)) continue;
        if (unreachable) return Disposition::unreachable;
        result = Disposition::caught;
    }
    return result;
}

bool signalReaches(pid_t pid, int signal) {
    return dispositionOf(pid, signal) != Disposition::unreachable;
}

std::string programOf(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/exe", int(pid));
    char target[4096];
    const ssize_t n = ::readlink(path, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

std::string commandLineOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The signals the process catches (SigCgt of /proc/<pid>/status); 0 when unreadable.
unsigned long long caughtSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 16);
    return 0;
}

// A child that the shell forked for the next step and that has not become that step yet: the shell's
// program, command line and handlers. Frozen before it let the child go on (bash and zsh make a
// new job's child wait until its process group is set up), such a child would wait for ever.
bool isUnstartedFork(pid_t pid, const StatLine& line, pid_t shell, const std::string& shellProgram,
                     unsigned long long shellCaught) {
    return line.parent == shell && !shellProgram.empty() && programOf(pid) == shellProgram &&
           caughtSignals(pid) == shellCaught && commandLineOf(pid) == commandLineOf(shell);
}

// How the command of the frozen shell ended, as the shell would have reported it.
// That is the status of the step the signal ended, if any. A stopped shell takes no signal, so a child
// that ended after the shell was frozen leaves its SIGCHLD pending; one that ended before (a command
// substitution the shell had not reaped yet as it went on reading its profile) was not the step the
// signal interrupted. Nor is a fork of the shell that never became a program of its own (a command
// substitution or subshell, still under the shell's name) and ended with success: it had the shell's
// handling of the interrupt, not a step's, and the interrupt was the shell's. With no such step, the
// signal came while the shell itself was busy (in its profile, between steps): none.
std::optional<int> frozenCommandStatus(pid_t shell) {
    const bool handlesChildren = caughtSignals(shell) & (1ULL << (SIGCHLD - 1));
    if (handlesChildren && !isPending(shell, SIGCHLD)) return std::nullopt;
    const std::string shellName = nameOf(shell);
    std::optional<int> status;
    unsigned long long latest = 0;
    for (pid_t child : sessionZombies(shell)) {
        ChildEnd end;
        if (!readEnd(child, end) || end.parent != shell || end.startTicks < latest) continue;
        if (end.waitStatus == 0 && !shellName.empty() && nameOf(child) == shellName) continue;
        latest = end.startTicks;
        status = WIFSIGNALED(end.waitStatus) ? 128 + WTERMSIG(end.waitStatus) : WEXITSTATUS(end.waitStatus);
    }
    return status;
}

std::string commandTextOf(pid_t pid);

// The signal on which a frozen shell whose command line traps its exit is let go (LeaderRelease).
// `signal` is the one the run was sent; when it is not known, how the command ended tells.
int wakeSignalFor(pid_t shell, int signal, const std::optional<int>& commandStatus) {
    const bool stop = signal == SIGTERM || (signal == 0 && commandStatus == 128 + SIGTERM);
    return stop && dispositionOf(shell, SIGHUP) == Disposition::caught ? SIGHUP : SIGINT;
}

// The frozen leader is ended once nothing else of its session is left but its own unstarted forks,
// which go with it; a shell that traps its exit is let go instead. How its command ended is read just
// before, while the shell still holds its ended children (they go to another parent with it).
LeaderRelease endLeaderIfAlone(pid_t sid, int64_t leaderStartTime, int signal,
                               std::optional<int>* commandStatus = nullptr) {
    const std::string program = programOf(sid);
    const unsigned long long caught = caughtSignals(sid);
    const auto members = sessionMembers(sid, leaderStartTime, sid);
    for (pid_t member : members) {
        StatLine line;
        if (readStat(member, line) && !isUnstartedFork(member, line, sid, program, caught))
            return LeaderRelease::waiting;
    }
    const std::optional<int> status = frozenCommandStatus(sid);
    if (commandStatus) *commandStatus = status;
    for (pid_t member : members)
        ::kill(member, SIGKILL);
    if (signal != SIGKILL && commandTrapsExit(commandTextOf(sid))) {
        // The signal waits, pending, until the shell goes on.
        if (::kill(sid, wakeSignalFor(sid, signal, status)) == 0 && ::kill(sid, SIGCONT) == 0)
            return LeaderRelease::letGo;
    }
    return ::kill(sid, SIGKILL) == 0 ? LeaderRelease::ended : LeaderRelease::waiting;
}

bool isStopped(pid_t pid) {
    StatLine line;
    return !readStat(pid, line) || line.state == 'T' || line.state == 't' || isGone(line.state);
}

// What was sent to one member, to tell whether it needs the signal again.
struct Sent {
    unsigned long long startTicks = 0;
    std::string program;
    bool reached = false;
};

// What the signal will be for one member: a background job that a Ctrl-C cannot reach (its shell
// ignores or blocks SIGINT in it) is stopped instead, so that the interrupt ends the whole command.
int signalFor(pid_t member, int signal) {
    return signal == SIGINT && !signalReaches(member, SIGINT) ? SIGTERM : signal;
}

// A terminal's Ctrl-C reaches a whole process group at once, and so does the first signal here: each
// process group of the session gets it in one kill(). Members signalled one after another would not end
// together: in `sleep 100 | cat`, cat would read the end of its input and exit 0 before its own signal
// came, and the command would seem to have ended by itself. Members that take the signal as it is are
// recorded as sent; the others (SIGTERM in place of an unreachable SIGINT) are left to the looks. The
// leader's own group is signalled only when asked or when members share it; a frozen leader in it keeps
// the signal pending until it is ended.
bool signalGroups(pid_t sid, int64_t notBefore, int signal, bool signalLeaderGroup, std::map<pid_t, Sent>& sent) {
    struct Member {
        pid_t pid;
        StatLine line;
        std::string program;
        bool asIs;
        bool reaches;
    };
    std::vector<Member> members;
    std::vector<pid_t> groups;
    if (signalLeaderGroup) groups.push_back(sid);
    for (pid_t pid : sessionMembers(sid, notBefore, sid)) {
        StatLine line;
        if (!readStat(pid, line)) continue;
        const bool asIs = signalFor(pid, signal) == signal;
        const bool reaches = signal == SIGKILL || signalReaches(pid, signal);
        members.push_back(Member{pid, line, programOf(pid), asIs, reaches});
        if (std::find(groups.begin(), groups.end(), pid_t(line.group)) == groups.end()) groups.push_back(line.group);
    }
    bool any = false;
    for (pid_t group : groups) {
        if (group <= 1 || group == getpgrp() || ::kill(-group, signal) != 0) continue;
        any = true;
        for (const Member& member : members)
            if (member.line.group == group && member.asIs)
                sent[member.pid] = Sent{member.line.startTicks, member.program, member.reaches};
    }
    return any;
}

// Signals every member of the session until another look finds nobody new. A shell's child between
// fork and exec still has the shell's dispositions: the signal may be ignored or blocked there (an
// interactive shell ignores SIGTERM), or taken by the shell's handler and lost with the exec. So a
// member is signalled again when it has replaced its program since, or when the signal could not reach
// it then and now does; and while a member still runs the shell's program without taking the signal
// by its default action and runs, the looks go on for a moment, until it has exec'd. The leader is
// signalled here only with its group; a frozen one is waited for until it is seen stopped (kill()
// returns before the target has stopped, and a fork under way in the shell completes first): from then
// on it starts nothing more, and every child it started is listed in /proc. `unmoved`, when given, is
// set when members are left and the signal reaches none of them (all ignore or block it).
bool signalMembers(pid_t sid, int64_t notBefore, int signal, const std::string& leaderProgram, bool leaderFrozen,
                   bool signalLeaderGroup = false, bool* unmoved = nullptr) {
    using Clock = std::chrono::steady_clock;
    // A bound for a loaded machine; the looks normally settle within a few milliseconds.
    const auto deadline = Clock::now() + std::chrono::milliseconds(100);
    // The frozen shell is seen stopped first: it must not see its command's processes end.
    while (leaderFrozen && !isStopped(sid) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    std::map<pid_t, Sent> sent;
    bool any = signalGroups(sid, notBefore, signal, signalLeaderGroup, sent);
    for (int round = 0;; ++round) {
        bool changed = false, unsettled = leaderFrozen && !isStopped(sid);
        bool left = false, reached = false;
        for (pid_t member : sessionMembers(sid, notBefore, sid)) {
            StatLine line;
            if (!readStat(member, line)) continue;
            const int signalNow = signalFor(member, signal);
            const Disposition disposition =
                signal == SIGKILL ? Disposition::byDefault : dispositionOf(member, signalNow);
            const bool reaches = disposition != Disposition::unreachable;
            left = true;
            reached = reached || reaches;
            const std::string program = programOf(member);
            auto known = sent.find(member);
            const bool fresh = known == sent.end() || known->second.startTicks != line.startTicks;
            const bool again = !fresh && (known->second.program != program || (!known->second.reached && reaches));
            if (fresh || again) {
                if (::kill(member, signalNow) == 0) any = true;
                sent[member] = Sent{line.startTicks, program, reaches};
                changed = true;
            }
            // Only while it runs: one that waits for the frozen shell is ended with it (endLeaderIfAlone).
            if (disposition != Disposition::byDefault && !leaderProgram.empty() && program == leaderProgram &&
                line.state == 'R')
                unsettled = true;
        }
        if (unmoved) *unmoved = left && !reached;
        if (round > 0 && !changed && !unsettled) break;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return any;
}

} // namespace

std::optional<ControllingTerminal> ControllingTerminal::open() {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return std::nullopt;
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return std::nullopt;
    }
    // Settings of the terminal itself (on Linux the master's termios calls reach the slave): no echo,
    // since nobody types; no output conversion (no "\r" added to a line); and reads that return what
    // is there without waiting (VMIN 0, VTIME 0). Signal keys keep working.
    termios settings {};
    if (::tcgetattr(master, &settings) == 0) {
        settings.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ICANON | IEXTEN);
        settings.c_oflag &= ~tcflag_t(OPOST);
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        ::tcsetattr(master, TCSANOW, &settings);
    }
    const int hold = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    return ControllingTerminal(master, hold, name);
}

void ControllingTerminal::releaseHold() {
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
}

int ControllingTerminal::readerDescriptor() const {
    return master_ < 0 ? -1 : ::fcntl(master_, F_DUPFD_CLOEXEC, 3);
}

ControllingTerminal::ControllingTerminal(ControllingTerminal&& other) noexcept
    : master_(std::exchange(other.master_, -1)), hold_(std::exchange(other.hold_, -1)), path_(std::move(other.path_)) {}

ControllingTerminal& ControllingTerminal::operator=(ControllingTerminal&& other) noexcept {
    if (this != &other) {
        releaseHold();
        if (master_ >= 0) ::close(master_);
        master_ = std::exchange(other.master_, -1);
        hold_ = std::exchange(other.hold_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

ControllingTerminal::~ControllingTerminal() {
    releaseHold();
    if (master_ >= 0) ::close(master_);
}

void ControllingTerminal::attachInChild(const char* path) {
    int fd = ::open(path, O_RDWR);
    if (fd < 0) return;
    ::ioctl(fd, TIOCSCTTY, 0);
    if (fd > STDERR_FILENO) ::close(fd);
}

std::vector<pid_t> sessionMembers(pid_t sid, int64_t notBefore, pid_t except) {
    std::vector<pid_t> members;
    if (sid <= 1) return members;
    forEachProcess([&](pid_t pid, const StatLine& line) {
        if (pid != except && line.session == sid && !isGone(line.state) && seconds(line.startTicks) >= notBefore)
            members.push_back(pid);
    });
    return members;
}

bool commandSetsTraps(const std::string& commandText) {
    static const std::regex traps(R"((^|[^A-Za-z0-9_-])(trap|zshexit|TRAP[A-Z0-9]+)([^A-Za-z0-9_-]|$))"
                                  R"(|--on-signal|--on-event|--on-process-exit|--on-job-exit)");
    // A trap for SIGINT or the exit is a trap, however it is spelt (fish's short `-s SIGINT` too).
    return std::regex_search(commandText, traps) || commandTrapsInterrupt(commandText) ||
           commandTrapsExit(commandText);
}

bool commandTrapsExit(const std::string& commandText) {
    // `trap <action> <signals>` naming EXIT (or 0), zsh's zshexit function.
    static const std::regex exit(
        R"((^|[^A-Za-z0-9_-])trap[ \t]+('[^']*'|"[^"]*"|[^ \t;&|\n]+)([ \t]+[A-Za-z0-9_]+)*[ \t]+(EXIT|0))"
        R"(([^A-Za-z0-9_]|$)|(^|[^A-Za-z0-9_-])zshexit([^A-Za-z0-9_-]|$))");
    return std::regex_search(commandText, exit);
}

bool commandTrapsInterrupt(const std::string& commandText) {
    // `trap <action> <signals>` naming INT (or SIGINT, 2), zsh's TRAPINT, fish's --on-signal INT (-s).
    static const std::regex interrupt(
        R"((^|[^A-Za-z0-9_-])trap[ \t]+('[^']*'|"[^"]*"|[^ \t;&|\n]+)([ \t]+[A-Za-z0-9_]+)*[ \t]+(SIG)?(INT|2))"
        R"(([^A-Za-z0-9_]|$)|TRAPINT|(--on-signal|[ \t]-s)[ \t=]+(SIG)?INT\b)");
    return std::regex_search(commandText, interrupt);
}

namespace {

// The command text a shell was started with: the argument after "-c" (alone or among other options).
std::string commandTextOf(pid_t pid) {
    std::istringstream arguments(commandLineOf(pid));
    std::string argument;
    bool first = true, next = false;
    while (std::getline(arguments, argument, '\0')) {
        if (next) return argument;
        if (first) {
            first = false;
            continue;
        }
        if (argument.size() >= 2 && argument[0] == '-' && argument[1] != '-' && argument.find('c') != std::string::npos)
            next = true;
    }
    return {};
}

} // namespace

bool runsShell(pid_t pid, const std::string& shellPath) {
    const std::string program = realPath("/proc/" + std::to_string(pid) + "/exe");
    if (program.empty()) return false;
    if (!shellPath.empty() && realPath(shellPath) == program) return true;
    std::ifstream shells("/etc/shells");
    std::string line;
    while (std::getline(shells, line)) {
        if (line.empty() || line[0] != '/') continue;
        if (realPath(line) == program) return true;
    }
    return false;
}

bool isInteractiveShell(pid_t pid, const std::string& shellPath) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string argument;
    bool first = true, interactive = false;
    // The options before the command text: "-i" alone or among others ("-li").
    while (std::getline(file, argument, '\0')) {
        if (first) {
            first = false;
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-' || argument == "--") break;
        if (argument[1] != '-' && argument.find('i') != std::string::npos) interactive = true;
        if (argument == "-c") break;
    }
    return interactive && runsShell(pid, shellPath);
}

RunSignalResult signalRun(pid_t sid, int64_t leaderStartTime, int signal, const std::string& shellPath,
                          FrozenLeader frozen) {
    RunSignalResult result;
    if (refused(sid)) return result;
    StatLine line;
    const Leader leader = leaderState(sid, leaderStartTime, line);
    if (leader == Leader::foreign) return result;
    if (leader != Leader::alive) {
        result.sent = signalMembers(sid, leaderStartTime, signal, {}, false);
        return result;
    }
    const std::string leaderProgram = programOf(sid);
    if (signal == SIGKILL) {
        if (::kill(sid, SIGKILL) == 0) result.sent = true;
        // A member forking while it is being killed leaves a child behind: the looks go on until
        // nobody new appears.
        signalMembers(sid, leaderStartTime, SIGKILL, {}, false);
        return result;
    }
    const bool interactiveShell = line.state != 'T' && isInteractiveShell(sid, shellPath);
    // A shell that has traps of its own and takes the signal gets it with its command, as in a terminal.
    // An interactive shell catches SIGINT whether the command traps it or not, and one that was
    // interrupted without a trap may go back to reading commands (dash reads its standard input): only
    // a trap on it lets the shell have an interrupt.
    const std::string text = interactiveShell ? commandTextOf(sid) : std::string();
    const bool shellTakesSignal = interactiveShell && commandSetsTraps(text) && signalReaches(sid, signal) &&
                                  (signal != SIGINT || commandTrapsInterrupt(text));
    if (!shellTakesSignal && (line.state == 'T' || interactiveShell)) {
        // The shell must not see its command end before it is ended itself.
        ::kill(sid, SIGSTOP);
        result.leaderFrozen = true;
        bool unmoved = false;
        if (signalMembers(sid, leaderStartTime, signal, leaderProgram, true, false, &unmoved)) result.sent = true;
        if (unmoved && line.state != 'T') {
            // The command ignores the signal: as in a terminal, it goes on (a later, stronger signal
            // ends it). Frozen until its steps end by themselves, the shell would take that for the
            // end of the whole command line.
            ::kill(sid, SIGCONT);
            result.leaderFrozen = false;
            return result;
        }
        if (frozen == FrozenLeader::endHere) {
            const LeaderRelease release = endLeaderIfAlone(sid, leaderStartTime, signal);
            if (release != LeaderRelease::waiting) result.sent = true;
            result.leaderLetGo = release == LeaderRelease::letGo;
        }
        return result;
    }
    // The leader takes the signal with its group, unless it has left that group.
    if (line.group != sid && ::kill(sid, signal) == 0) result.sent = true;
    if (signalMembers(sid, leaderStartTime, signal, {}, false, line.group == sid)) result.sent = true;
    return result;
}

LeaderRelease releaseFrozenLeader(pid_t sid, int64_t leaderStartTime, int signal, FrozenLeader frozen,
                                  std::optional<int>* commandStatus) {
    if (refused(sid)) return LeaderRelease::waiting;
    StatLine line;
    if (leaderState(sid, leaderStartTime, line) != Leader::alive || line.state != 'T') return LeaderRelease::waiting;
    if (signal > 0 && signal != SIGKILL) {
        // A member that takes the signal by its default action and still lives never got it: a child
        // that exec'd its program only after the signal went out.
        for (pid_t member : sessionMembers(sid, leaderStartTime, sid)) {
            const int signalNow = signalFor(member, signal);
            if (dispositionOf(member, signalNow) == Disposition::byDefault) ::kill(member, signalNow);
        }
    }
    if (frozen != FrozenLeader::endHere) return LeaderRelease::waiting;
    return endLeaderIfAlone(sid, leaderStartTime, signal, commandStatus);
}

bool runIsAlive(pid_t sid, int64_t leaderStartTime) {
    if (sid <= 1) return false;
    StatLine line;
    const Leader leader = leaderState(sid, leaderStartTime, line);
    if (leader == Leader::foreign) return false;
    if (leader == Leader::alive) return true;
    return !sessionMembers(sid, leaderStartTime, sid).empty();
}

} // namespace runyard::platform
