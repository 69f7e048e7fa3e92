#include "runyard-cli/supervision/SignalForwarding.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "runyard-cli/supervision/RunState.h"
#include "shared/platform/ProcessInfo.h"

namespace runyard::cli {

namespace {

int wakeRead = -1;
int wakeWrite = -1;
std::thread forwarder;

// A byte on the wake pipe that asks the forwarder to look at its escalation again (0 stops it).
constexpr unsigned char rearmByte = 0xFF;

std::mutex groupMutex;
pid_t groupId = 0;
int64_t groupLeaderStart = 0;

// After a Ctrl-C reached the group, what comes next when the child has not ended in time (or at once
// on another Ctrl-C): SIGTERM, then SIGKILL. A shell still starting up, or a command that ignores
// SIGINT, cannot keep the run from ending.
struct Escalation {
    int nextSignal = 0; // 0: nothing pending
    std::chrono::steady_clock::time_point deadline;
};
Escalation escalation;
std::chrono::milliseconds escalationDelay = SignalForwarding::defaultEscalationDelay;

void onSignal(int signal) {
    int savedErrno = errno;
    if (signal == SIGINT) runstate::receivedInterrupt.store(true);
    if (signal == SIGTERM) runstate::receivedTerminate.store(true);
    unsigned char byte = static_cast<unsigned char>(signal);
    if (wakeWrite >= 0) [[maybe_unused]]
        ssize_t written = write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

void wakeForwarder() {
    if (wakeWrite >= 0) [[maybe_unused]]
        ssize_t written = write(wakeWrite, &rearmByte, 1);
}

// Under groupMutex: the leader is alive (verified) or is our unreaped zombie (held).
bool forwardToGroup(int signal) {
    if (groupId <= 0) return false;
    if (platform::signalVerifiedGroup(groupId, groupLeaderStart, signal)) return true;
    return signalHeldGroup(groupId, signal);
}

// Under groupMutex: sends the pending signal of the escalation and moves it one step on.
void escalate() {
    const int signal = escalation.nextSignal;
    if (signal == 0) return;
    forwardToGroup(signal);
    if (signal == SIGTERM) {
        escalation.nextSignal = SIGKILL;
        escalation.deadline = std::chrono::steady_clock::now() + escalationDelay;
    } else {
        escalation.nextSignal = 0;
    }
}

// Under groupMutex: a Ctrl-C for the group. The first is forwarded and starts the clock; another while
// the escalation is pending moves it on at once.
void interruptGroup() {
    if (groupId <= 0) return;
    if (escalation.nextSignal != 0) {
        escalate();
        return;
    }
    forwardToGroup(SIGINT);
    escalation.nextSignal = SIGTERM;
    escalation.deadline = std::chrono::steady_clock::now() + escalationDelay;
}

void forwardLoop() {
    while (true) {
        int timeout = -1;
        {
            std::lock_guard lock(groupMutex);
            if (escalation.nextSignal != 0) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(escalation.deadline -
                                                                              std::chrono::steady_clock::now());
                timeout = int(std::max<int64_t>(left.count(), 0));
            }
        }
        pollfd wake{wakeRead, POLLIN, 0};
        const int ready = poll(&wake, 1, timeout);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) {
            std::lock_guard lock(groupMutex);
            if (escalation.nextSignal != 0 && std::chrono::steady_clock::now() >= escalation.deadline)
                escalate();
            continue;
        }
        unsigned char byte = 0;
        ssize_t n = read(wakeRead, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == 0) return;
        if (byte == rearmByte) continue;
        std::lock_guard lock(groupMutex);
        if (byte == SIGINT)
            interruptGroup();
        else
            forwardToGroup(byte);
    }
}

void setDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

} // namespace

void SignalForwarding::install() {
    if (wakeWrite >= 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    wakeRead = fds[0];
    wakeWrite = fds[1];
    fcntl(wakeWrite, F_SETFL, fcntl(wakeWrite, F_GETFL) | O_NONBLOCK);
    forwarder = std::thread(forwardLoop);

    setDisposition(SIGPIPE, SIG_IGN);
    setDisposition(SIGCHLD, SIG_DFL);
    for (int signal : {SIGINT, SIGTERM, SIGQUIT})
        setDisposition(signal, onSignal);
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGQUIT})
        sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void SignalForwarding::uninstall() {
    for (int signal : {SIGINT, SIGTERM, SIGQUIT})
        setDisposition(signal, SIG_DFL);
    if (wakeWrite < 0) return;
    unsigned char stop = 0;
    while (write(wakeWrite, &stop, 1) < 0 && errno == EINTR) {
    }
    if (forwarder.joinable()) forwarder.join();
    close(wakeRead);
    close(wakeWrite);
    wakeRead = wakeWrite = -1;
}

void SignalForwarding::setEscalationDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(groupMutex);
    escalationDelay = delay;
}

void SignalForwarding::setChildGroup(pid_t pgid, int64_t leaderStartTime) {
    std::lock_guard lock(groupMutex);
    groupId = pgid;
    groupLeaderStart = leaderStartTime;
    escalation = {};
    if (runstate::receivedInterrupt.load()) {
        interruptGroup();
        wakeForwarder();
    }
    if (runstate::receivedTerminate.load()) forwardToGroup(SIGTERM);
}

void SignalForwarding::clearChildGroup() {
    std::lock_guard lock(groupMutex);
    groupId = 0;
    groupLeaderStart = 0;
    escalation = {};
}

bool signalHeldGroup(pid_t pgid, int signal) {
    if (pgid <= 1 || pgid == getpgrp()) return false;
    return kill(-pgid, signal) == 0;
}

bool processGroupHasMembers(pid_t pgid, pid_t except) {
    DIR* dir = opendir("/proc");
    if (!dir) return false;
    bool found = false;
    while (!found) {
        dirent* entry = readdir(dir);
        if (!entry) break;
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == except) continue;
        std::string path = std::string("/proc/") + entry->d_name + "/stat";
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buffer[1024];
        ssize_t n = read(fd, buffer, sizeof buffer - 1);
        close(fd);
        if (n <= 0) continue;
        buffer[n] = '\0';
        // After the command name: state, ppid, pgrp.
        const char* close = std::strrchr(buffer, ')');
        if (!close) continue;
        char state = 0;
        long parent = 0, group = 0;
        if (std::sscanf(close + 1, " %c %ld %ld", &state, &parent, &group) != 3) continue;
        if (group == pgid && state != 'X' && state != 'Z') found = true;
    }
    closedir(dir);
    return found;
}

} // namespace runyard::cli
