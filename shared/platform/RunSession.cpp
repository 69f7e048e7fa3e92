#include "shared/platform/RunSession.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "shared/platform/ProcessInfo.h"

namespace runyard::platform {

namespace {

struct StatLine {
    char state = 0;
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
                             &line.state, &ignored, &ignored, &line.session, &ignored, &ignored, &ignored,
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

// Whether `signal` can reach the process now: neither ignored nor blocked (/proc/<pid>/status).
bool signalReaches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const unsigned long long bit = 1ULL << (signal - 1);
    while (std::getline(status, line)) {
        if (line.rfind("SigBlk:", 0) != 0 && line.rfind("SigIgn:", 0) != 0) continue;
        if (std::strtoull(line.c_str() + 7, nullptr, 16) & bit) return false;
    }
    return true;
}

// The frozen leader is ended once nothing else of its session is left.
bool endLeaderIfAlone(pid_t sid, int64_t leaderStartTime) {
    if (!sessionMembers(sid, leaderStartTime, sid).empty()) return false;
    return ::kill(sid, SIGKILL) == 0;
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
    return ControllingTerminal(master, name);
}

ControllingTerminal::ControllingTerminal(ControllingTerminal&& other) noexcept
    : master_(std::exchange(other.master_, -1)), path_(std::move(other.path_)) {}

ControllingTerminal& ControllingTerminal::operator=(ControllingTerminal&& other) noexcept {
    if (this != &other) {
        if (master_ >= 0) ::close(master_);
        master_ = std::exchange(other.master_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

ControllingTerminal::~ControllingTerminal() {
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
    DIR* dir = opendir("/proc");
    if (!dir) return members;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == except) continue;
        StatLine line;
        if (!readStat(pid_t(pid), line)) continue;
        if (line.session != sid || isGone(line.state)) continue;
        if (seconds(line.startTicks) < notBefore) continue;
        members.push_back(pid_t(pid));
    }
    closedir(dir);
    return members;
}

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

RunSignalResult signalRun(pid_t sid, int64_t leaderStartTime, int signal, const std::string& shellPath) {
    RunSignalResult result;
    if (refused(sid)) return result;
    StatLine line;
    const Leader leader = leaderState(sid, leaderStartTime, line);
    if (leader == Leader::foreign) return result;
    // A background job that a Ctrl-C cannot reach (its shell ignores or blocks SIGINT in it) is
    // stopped instead: the interrupt ends the whole command.
    auto sendToMembers = [&] {
        for (pid_t member : sessionMembers(sid, leaderStartTime, sid)) {
            const int sent = signal == SIGINT && !signalReaches(member, SIGINT) ? SIGTERM : signal;
            if (::kill(member, sent) == 0) result.sent = true;
        }
    };
    if (leader != Leader::alive) {
        sendToMembers();
        return result;
    }
    if (signal == SIGKILL) {
        if (::kill(sid, SIGKILL) == 0) result.sent = true;
        // A member forking while it is being killed leaves a child behind: look twice.
        sendToMembers();
        sendToMembers();
        return result;
    }
    if (line.state == 'T' || isInteractiveShell(sid, shellPath)) {
        // The shell must not see its command end before it is ended itself.
        ::kill(sid, SIGSTOP);
        result.leaderFrozen = true;
        sendToMembers();
        if (endLeaderIfAlone(sid, leaderStartTime)) result.sent = true;
        return result;
    }
    if (::kill(sid, signal) == 0) result.sent = true;
    sendToMembers();
    return result;
}

bool releaseFrozenLeader(pid_t sid, int64_t leaderStartTime) {
    if (refused(sid)) return false;
    StatLine line;
    if (leaderState(sid, leaderStartTime, line) != Leader::alive || line.state != 'T') return false;
    return endLeaderIfAlone(sid, leaderStartTime);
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
