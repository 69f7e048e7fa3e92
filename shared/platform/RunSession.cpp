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

// The signal sets of /proc/<pid>/status, from one reading; all empty when it cannot be read.
struct SignalSets {
    unsigned long long pending = 0; // SigPnd and ShdPnd: waiting, undelivered
    unsigned long long blocked = 0;
    unsigned long long ignored = 0;
    unsigned long long caught = 0;

    static bool has(unsigned long long set, int signal) { return set & (1ULL << (signal - 1)); }
};

SignalSets signalSetsOf(pid_t pid) {
    SignalSets sets;
    const std::optional<std::string> text = readProcessFile(pid, "status");
    if (!text) return sets;
    std::istringstream lines(*text);
    std::string line;
    const auto value = [&] { return std::strtoull(line.c_str() + 7, nullptr, 16); };
    while (std::getline(lines, line)) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            sets.pending |= value();
        else if (line.rfind("SigBlk:", 0) == 0)
            sets.blocked = value();
        else if (line.rfind("SigIgn:", 0) == 0)
            sets.ignored = value();
        else if (line.rfind("SigCgt:", 0) == 0)
            sets.caught = value();
    }
    return sets;
}

bool isPending(pid_t pid, int signal) {
    return SignalSets::has(signalSetsOf(pid).pending, signal);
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
    const SignalSets sets = signalSetsOf(pid);
    if (SignalSets::has(sets.blocked | sets.ignored, signal)) return Disposition::unreachable;
    return SignalSets::has(sets.caught, signal) ? Disposition::caught : Disposition::byDefault;
}

bool signalReaches(pid_t pid, int signal) {
    return dispositionOf(pid, signal) != Disposition::unreachable;
}

// The process ignores `signal` (a signal it only blocks for a moment, as a shell does around a fork,
// is not ignored).
bool ignores(pid_t pid, int signal) {
    return SignalSets::has(signalSetsOf(pid).ignored, signal);
}

bool blocks(pid_t pid, int signal) {
    return SignalSets::has(signalSetsOf(pid).blocked, signal);
}

// The signals the process catches; 0 when unreadable.
unsigned long long caughtSignals(pid_t pid) {
    return signalSetsOf(pid).caught;
}

// A child of the shell that still runs the shell's program with the shell's command line: a fork on
// its way to its step, setting the step's dispositions one by one (or a subshell, which follows the
// command line's traps as its shell does). What it does with a signal tells nothing yet of the step.
bool isShellFork(pid_t pid, const StatLine& line, pid_t shell, const std::string& shellProgram) {
    return line.parent == shell && !shellProgram.empty() && programOf(pid) == shellProgram &&
           commandLineOf(pid) == commandLineOf(shell);
}

// ... that has not begun to become its step: the shell's handlers. Frozen before it let the child go
// on (bash and zsh make a new job's child wait until its process group is set up), such a child would
// wait for ever.
bool isUnstartedFork(pid_t pid, const StatLine& line, pid_t shell, const std::string& shellProgram,
                     unsigned long long shellCaught) {
    return isShellFork(pid, line, shell, shellProgram) && caughtSignals(pid) == shellCaught;
}

// How the command of the frozen shell ended, as the shell would have reported it.
// That is the status of the step the signal ended, if any. A stopped shell takes no signal, so a child
// that ended after the shell was frozen leaves its SIGCHLD pending; one that ended before (a command
// substitution the shell had not reaped yet as it went on reading its profile) was not the step the
// signal interrupted. Nor is a fork of the shell that never became a program of its own (a command
// substitution or subshell, still under the shell's name) and ended with success: it had the shell's
// handling of the interrupt, not a step's, and the interrupt was the shell's. Nor is a step that exited
// with a code of its own without a handler for any of the signals that end a run: it could not have
// chosen that code in answer to one (a script's trap would); it ran out by itself as the signal came.
// With no such step, the signal came while the shell itself was busy (in its profile, between steps):
// none.
std::optional<int> frozenCommandStatus(pid_t shell) {
    constexpr unsigned long long endingSignals =
        (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1)) | (1ULL << (SIGHUP - 1)) | (1ULL << (SIGQUIT - 1));
    const bool handlesChildren = caughtSignals(shell) & (1ULL << (SIGCHLD - 1));
    if (handlesChildren && !isPending(shell, SIGCHLD)) return std::nullopt;
    const std::string shellName = nameOf(shell);
    std::optional<int> status;
    unsigned long long latest = 0;
    for (pid_t child : sessionZombies(shell)) {
        ChildEnd end;
        if (!readEnd(child, end) || end.parent != shell || end.startTicks < latest) continue;
        if (end.waitStatus == 0 && !shellName.empty() && nameOf(child) == shellName) continue;
        // A zombie keeps the handlers it had as it exited.
        if (WIFEXITED(end.waitStatus) && WEXITSTATUS(end.waitStatus) < 128 && !(caughtSignals(child) & endingSignals))
            continue;
        latest = end.startTicks;
        status = WIFSIGNALED(end.waitStatus) ? 128 + WTERMSIG(end.waitStatus) : WEXITSTATUS(end.waitStatus);
    }
    return status;
}

std::string commandTextOf(pid_t pid);

bool isBash(pid_t pid) {
    const std::string program = realPath("/proc/" + std::to_string(pid) + "/exe");
    return program.substr(program.rfind('/') + 1).rfind("bash", 0) == 0;
}

// The signal on which a frozen shell whose command line traps its exit is let go (LeaderRelease).
// `signal` is the one the run was sent; when it is not known, how the command ended tells.
// None: bash, whose step ended on the interrupt, is only let go. In a terminal the Ctrl-C reaches the
// step's process group, not bash; bash, seeing its step end so, ends its command line and runs its
// exit trap, also after the line's last step. Interrupted itself as it waits for that step, it would
// exit at once without the trap.
int wakeSignalFor(pid_t shell, int signal, const std::optional<int>& commandStatus) {
    const bool stop = signal == SIGTERM || (signal == 0 && commandStatus == 128 + SIGTERM);
    if (stop) return dispositionOf(shell, SIGHUP) == Disposition::caught ? SIGHUP : SIGINT;
    return commandStatus == 128 + SIGINT && isBash(shell) ? 0 : SIGINT;
}

// The frozen leader is ended once nothing else of its session is left but its own forks, which go
// with it; a shell that traps its exit is let go instead. How its command ended is read just
// before, while the shell still holds its ended children (they go to another parent with it).
// What is left of the frozen leader's session when nothing but its own forks that still run its
// program is (one on its way to its step may wait for the frozen shell, as an unstarted one does); none
// while its command goes on.
std::optional<std::vector<pid_t>> leftAlone(pid_t sid, int64_t leaderStartTime) {
    const std::string program = programOf(sid);
    auto members = sessionMembers(sid, leaderStartTime, sid);
    for (pid_t member : members) {
        StatLine line;
        if (readStat(member, line) && !isShellFork(member, line, sid, program)) return std::nullopt;
    }
    return members;
}

LeaderRelease endLeaderIfAlone(pid_t sid, int64_t leaderStartTime, int signal,
                               std::optional<int>* commandStatus = nullptr) {
    const auto members = leftAlone(sid, leaderStartTime);
    if (!members) return LeaderRelease::waiting;
    const std::optional<int> status = frozenCommandStatus(sid);
    if (commandStatus) *commandStatus = status;
    for (pid_t member : *members)
        ::kill(member, SIGKILL);
    if (signal != SIGKILL && commandTrapsExit(commandTextOf(sid))) {
        // The signal waits, pending, until the shell goes on.
        const int wake = wakeSignalFor(sid, signal, status);
        if ((wake == 0 || ::kill(sid, wake) == 0) && ::kill(sid, SIGCONT) == 0) return LeaderRelease::letGo;
    }
    return ::kill(sid, SIGKILL) == 0 ? LeaderRelease::ended : LeaderRelease::waiting;
}

bool isStopped(pid_t pid) {
    StatLine line;
    return !readStat(pid, line) || line.state == 'T' || line.state == 't' || isGone(line.state);
}

// The last process id the kernel gave out (in our namespace of process ids): a process that exists, or
// is being forked, when it is read has this id or an earlier one; none when it cannot be read.
std::optional<long> lastProcessId() {
    long value = 0;
    if (FILE* file = std::fopen("/proc/sys/kernel/ns_last_pid", "re")) {
        const bool read = std::fscanf(file, "%ld", &value) == 1;
        std::fclose(file);
        if (read) return value;
    }
    return std::nullopt;
}

// Whether `pid` was given out after `last`, which was read a moment ago (ids go up and wrap around at
// pid_max).
bool givenOutAfter(pid_t pid, const std::optional<long>& last) {
    static const long limit = [] {
        long value = 0;
        if (FILE* file = std::fopen("/proc/sys/kernel/pid_max", "re")) {
            if (std::fscanf(file, "%ld", &value) != 1) value = 0;
            std::fclose(file);
        }
        return value > 0 ? value : 4194304L;
    }();
    if (!last) return false;
    const long ahead = ((long(pid) - *last) % limit + limit) % limit;
    return ahead > 0 && ahead < limit / 2;
}

// What was sent to one member, to tell whether it needs the signal again.
struct Sent {
    unsigned long long startTicks = 0;
    std::string program;
    bool reached = false;
    bool step = false;      // it runs a step of its own (signalMembers' Reach)
    bool byDefault = false; // the signal ends it by its default action: it cannot answer it with an exit code
};

// A member the signal was sent to that ended with an exit code of its own though the signal would have
// killed it: it ended by itself just before the signal came (a loop's step that ran out as a stop was
// sent), and the signal met nobody. Told while its parent still holds it (a zombie).
bool endedByItself(pid_t pid, const Sent& sent) {
    StatLine line;
    ChildEnd end;
    return sent.byDefault && readStat(pid, line) && isGone(line.state) && line.startTicks == sent.startTicks &&
           readEnd(pid, end) && WIFEXITED(end.waitStatus);
}

// The run's command line has told its shell to ignore Ctrl-C (`trap '' INT`), and the shell has come
// to that: it ignores SIGINT (a shell still reading its start-up files has not).
bool commandLineIgnoresInterrupt(pid_t sid) {
    return ignores(sid, SIGINT) && commandIgnores(commandTextOf(sid), SIGINT);
}

// What the signal will be for one member: a process that a Ctrl-C cannot reach (a background job of a
// shell without job control, something started by a profile that ignores it) is stopped instead
// (SIGTERM), so that the interrupt ends the whole command; unless the command line itself ignores the
// interrupt, which then passes its processes by, as in a terminal.
int signalFor(pid_t member, int signal) {
    if (signal != SIGINT || signalReaches(member, SIGINT)) return signal;
    StatLine line;
    return readStat(member, line) && commandLineIgnoresInterrupt(pid_t(line.session)) ? signal : SIGTERM;
}

// A terminal's Ctrl-C reaches a whole process group at once, and so does the first signal here: each
// process group of the session gets it in one kill(). Members signalled one after another would not end
// together: in `sleep 100 | cat`, cat would read the end of its input and exit 0 before its own signal
// came, and the command would seem to have ended by itself. Members that take the signal as it is are
// recorded as sent; the others (SIGTERM in place of an unreachable SIGINT) are left to the looks. The
// leader's own group is signalled only when asked or when members share it; a frozen leader in it keeps
// the signal pending until it is ended. A frozen leader's fork that has not begun its step (told by
// `frozenProgram` and `frozenCaught`, empty when the leader is not frozen) is left alone: it waits for
// the shell, and goes with it or begins its step with the step's own dispositions. Sent now, the
// signal could end it for the shell's (bash forks with SIGTERM at its default and blocked, and the
// child unblocks it before it sets the command line's `trap ''`).
bool signalGroups(pid_t sid, int64_t notBefore, int signal, bool signalLeaderGroup, const std::string& frozenProgram,
                  unsigned long long frozenCaught, std::map<pid_t, Sent>& sent, std::optional<long>& lastAtSend) {
    struct Member {
        pid_t pid;
        StatLine line;
        std::string program;
        bool asIs;
        bool reaches;
        bool byDefault;
        bool step;
    };
    std::vector<Member> members;
    std::vector<pid_t> groups;
    if (signalLeaderGroup) groups.push_back(sid);
    for (pid_t pid : sessionMembers(sid, notBefore, sid)) {
        StatLine line;
        if (!readStat(pid, line)) continue;
        const bool asIs = signalFor(pid, signal) == signal;
        const Disposition disposition = signal == SIGKILL ? Disposition::byDefault : dispositionOf(pid, signal);
        if (isUnstartedFork(pid, line, sid, frozenProgram, frozenCaught)) continue;
        members.push_back(Member{pid, line, programOf(pid), asIs, disposition != Disposition::unreachable,
                                 disposition == Disposition::byDefault, !isShellFork(pid, line, sid, frozenProgram)});
        if (std::find(groups.begin(), groups.end(), pid_t(line.group)) == groups.end()) groups.push_back(line.group);
    }
    // Read just before the signal goes out: a process started later has a later id. Read after it, on a
    // loaded machine, the id could already be that of a trap's command that the signal made its shell
    // start. A fork under way at the moment is in its parent's group and gets the group's signal.
    // SIGKILL, the last rung, leaves no cleanup to spare: it reaches whatever appears.
    lastAtSend = signal == SIGKILL ? std::nullopt : lastProcessId();
    bool any = false;
    for (pid_t group : groups) {
        if (group <= 1 || group == getpgrp() || ::kill(-group, signal) != 0) continue;
        any = true;
        for (const Member& member : members)
            if (member.line.group == group && member.asIs)
                sent[member.pid] =
                    Sent{member.line.startTicks, member.program, member.reaches, member.step, member.byDefault};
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
// on it starts nothing more, and every child it started is listed in /proc. `reach`, when given (and
// empty), tells whether processes of the command (not the frozen shell's unstarted forks) were seen,
// and whether the signal reached any of them.
struct Reach {
    bool startedLeft = false;
    bool reached = false;
};
bool signalMembers(pid_t sid, int64_t notBefore, int signal, const std::string& leaderProgram, bool leaderFrozen,
                   bool signalLeaderGroup = false, Reach* reach = nullptr) {
    using Clock = std::chrono::steady_clock;
    // A bound for a loaded machine; the looks normally settle within a few milliseconds.
    const auto deadline = Clock::now() + std::chrono::milliseconds(100);
    // The frozen shell is seen stopped first: it must not see its command's processes end.
    while (leaderFrozen && !isStopped(sid) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    std::map<pid_t, Sent> sent;
    const unsigned long long leaderCaught = leaderFrozen ? caughtSignals(sid) : 0;
    std::optional<long> lastAtSend;
    bool any = signalGroups(sid, notBefore, signal, signalLeaderGroup, leaderFrozen ? leaderProgram : std::string(),
                            leaderCaught, sent, lastAtSend);
    // The steps met, and whether the signal could reach each. One that took the signal with its group
    // may be gone before the first look; a member that took the signal and has gone since still took it.
    std::map<pid_t, bool> steps;
    for (const auto& [member, what] : sent)
        if (what.step) steps[member] = what.reached;
    for (int round = 0;; ++round) {
        bool changed = false, unsettled = leaderFrozen && !isStopped(sid);
        for (pid_t member : sessionMembers(sid, notBefore, sid)) {
            StatLine line;
            // Started after the signal went out: by a process that took it (a trap's commands, a
            // cleanup's). This signal is not theirs; only a later one reaches them.
            if (givenOutAfter(member, lastAtSend) || !readStat(member, line)) continue;
            const int signalNow = signalFor(member, signal);
            const Disposition disposition =
                signal == SIGKILL ? Disposition::byDefault : dispositionOf(member, signalNow);
            const bool reaches = disposition != Disposition::unreachable;
            const std::string program = programOf(member);
            // A fork that has not become its step yet is left alone (signalGroups); nor does one on its
            // way there tell what the step does with the signal.
            const bool unstarted = leaderFrozen && isUnstartedFork(member, line, sid, leaderProgram, leaderCaught);
            const bool step = !leaderFrozen || !isShellFork(member, line, sid, leaderProgram);
            if (step) steps[member] = steps[member] || reaches;
            auto known = sent.find(member);
            const bool fresh = known == sent.end() || known->second.startTicks != line.startTicks;
            const bool again = !fresh && (known->second.program != program || (!known->second.reached && reaches));
            if ((fresh || again) && !unstarted) {
                if (::kill(member, signalNow) == 0) any = true;
                sent[member] = Sent{line.startTicks, program, reaches, step, disposition == Disposition::byDefault};
                changed = true;
            }
            // Only while it runs: one that waits for the frozen shell is ended with it (endLeaderIfAlone).
            if (disposition != Disposition::byDefault && !leaderProgram.empty() && program == leaderProgram &&
                line.state == 'R')
                unsettled = true;
        }
        if (round > 0 && !changed && !unsettled) break;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (reach) {
        // A step that ran out by itself as the signal went out was not met by it: the shell is between
        // two steps, as if the signal had come a moment later.
        *reach = Reach{};
        for (const auto& [member, reachedIt] : steps) {
            const auto known = sent.find(member);
            if (known != sent.end() && endedByItself(member, known->second)) continue;
            *reach = Reach{true, reach->reached || reachedIt};
        }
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

bool commandIgnores(const std::string& commandText, int signal) {
    // `trap '' <signals>` (or "") naming INT (SIGINT, 2) or TERM (SIGTERM, 15).
    const auto ignoring = [](const char* names) {
        return std::regex(std::string(R"((^|[^A-Za-z0-9_-])trap[ \t]+(''|"")([ \t]+[A-Za-z0-9_]+)*[ \t]+(SIG)?()") +
                          names + R"()([^A-Za-z0-9_]|$))");
    };
    static const std::regex interrupt = ignoring("INT|2");
    static const std::regex terminate = ignoring("TERM|15");
    if (signal == SIGINT) return std::regex_search(commandText, interrupt);
    if (signal == SIGTERM) return std::regex_search(commandText, terminate);
    return false;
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
    std::istringstream file(commandLineOf(pid));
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

namespace {

// Every process of the command (there are some) runs its own program and ignores the signal, or the
// one it would get (signalFor).
bool everyProcessIgnores(pid_t sid, int64_t notBefore, int signal, const std::string& shellProgram) {
    bool any = false;
    for (pid_t member : sessionMembers(sid, notBefore, sid)) {
        StatLine line;
        // One that ended a moment ago tells nothing: the shell may be starting its next step.
        if (!readStat(member, line) || isGone(line.state)) continue;
        if (isShellFork(member, line, sid, shellProgram)) return false;
        if (!ignores(member, signalFor(member, signal))) return false;
        any = true;
    }
    return any;
}

// Whether the next step of an interactive shell would ignore `signal`: the command line told the shell
// to ignore it (`trap '' …`), and the shell hands that on to what it starts. Every interactive shell
// catches SIGINT unless told so (fish's `trap ''` is a handler of fish's own, which its commands do not
// inherit); it ignores SIGTERM of its own accord, so only the command line tells, and zsh starts every
// command of an interactive shell with SIGTERM at its default whatever the trap.
bool nextStepIgnores(pid_t shell, int signal, const std::string& text) {
    // Around a fork bash has SIGTERM at its default for a moment, blocked: the `trap ''` still stands.
    if (!ignores(shell, signal) && !(blocks(shell, signal) && commandIgnores(text, signal))) return false;
    if (signal == SIGINT) return true;
    if (signal != SIGTERM || !commandIgnores(text, SIGTERM)) return false;
    const std::string program = realPath("/proc/" + std::to_string(shell) + "/exe");
    return program.substr(program.rfind('/') + 1).rfind("zsh", 0) != 0;
}

// A shell frozen between two steps that ignores `signal` but hands it on to its steps (zsh with SIGTERM,
// or any interactive shell with SIGTERM when the command line does not ignore it) goes on until its
// next step has begun and can take the signal, for up to `until`; true when it has.
bool letGoUntilNextStep(pid_t sid, int64_t leaderStartTime, int signal, const std::string& shellProgram,
                        std::chrono::steady_clock::time_point until) {
    ::kill(sid, SIGCONT);
    while (std::chrono::steady_clock::now() < until) {
        for (pid_t member : sessionMembers(sid, leaderStartTime, sid)) {
            StatLine line;
            if (readStat(member, line) && !isShellFork(member, line, sid, shellProgram) &&
                signalReaches(member, signalFor(member, signal)))
                return true;
        }
        StatLine leader;
        if (leaderState(sid, leaderStartTime, leader) != Leader::alive) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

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
    // a trap on it lets the shell have an interrupt. A shell takes a signal it does not ignore: one it
    // blocks for a moment (fish while it sets a job up, any shell around a fork) waits for it, pending.
    const std::string text = interactiveShell ? commandTextOf(sid) : std::string();
    const bool shellTakesSignal = interactiveShell && commandSetsTraps(text) && !ignores(sid, signal) &&
                                  (signal != SIGINT || commandTrapsInterrupt(text));
    if (!shellTakesSignal && (line.state == 'T' || interactiveShell)) {
        // Nobody to signal: the command goes on, as in a terminal. Not even its shell's group is sent
        // the signal, which would end a shell that takes it (fish runs its commands in its own group).
        if (line.state != 'T' && everyProcessIgnores(sid, leaderStartTime, signal, leaderProgram)) return result;
        bool unmoved = false;
        const auto nextStepBy = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (bool handedOn = false;; handedOn = true) {
            // The shell must not see its command end before it is ended itself.
            ::kill(sid, SIGSTOP);
            result.leaderFrozen = true;
            Reach reach;
            if (signalMembers(sid, leaderStartTime, signal, leaderProgram, true, false, &reach)) result.sent = true;
            if (reach.startedLeft) {
                unmoved = !reach.reached;
                break;
            }
            // Between two steps (the last one ended, the next not begun) the shell decides for its next.
            unmoved = nextStepIgnores(sid, signal, text);
            // A shell that ignores the signal itself and hands it on: its next step takes it, as the step
            // it would have met a moment sooner or later would have, and ends the command with it.
            if (unmoved || handedOn || line.state == 'T' || !ignores(sid, signal)) break;
            StatLine now;
            if (!letGoUntilNextStep(sid, leaderStartTime, signal, leaderProgram, nextStepBy) &&
                leaderState(sid, leaderStartTime, now) != Leader::alive) {
                result.leaderFrozen = false;
                return result;
            }
        }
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
    if (leaderState(sid, leaderStartTime, line) != Leader::alive) return LeaderRelease::waiting;
    if (line.state != 'T') return LeaderRelease::running;
    if (signal > 0 && signal != SIGKILL) {
        // A step of the frozen shell that takes the signal by its default action and still lives never
        // got it: a child that exec'd its program only after the signal went out. What the command's own
        // processes started since (a script's cleanup) is not the shell's step, and is left alone.
        for (pid_t member : sessionMembers(sid, leaderStartTime, sid)) {
            StatLine memberLine;
            if (!readStat(member, memberLine) || memberLine.parent != sid) continue;
            const int signalNow = signalFor(member, signal);
            if (dispositionOf(member, signalNow) == Disposition::byDefault) ::kill(member, signalNow);
        }
    }
    if (frozen != FrozenLeader::endHere) return LeaderRelease::waiting;
    return endLeaderIfAlone(sid, leaderStartTime, signal, commandStatus);
}

bool frozenLeaderIsAlone(pid_t sid, int64_t leaderStartTime, std::optional<int>* commandStatus) {
    StatLine line;
    if (refused(sid) || leaderState(sid, leaderStartTime, line) != Leader::alive || line.state != 'T' ||
        !leftAlone(sid, leaderStartTime))
        return false;
    if (commandStatus) *commandStatus = frozenCommandStatus(sid);
    return true;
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
