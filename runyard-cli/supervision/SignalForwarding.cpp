#include "runyard-cli/supervision/SignalForwarding.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "runyard-cli/supervision/RunState.h"
#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunSession.h"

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
std::string groupShell;
bool leaderFrozen = false;
std::optional<std::chrono::steady_clock::time_point> outsideAloneSince; // outsideFreezeSettled
std::optional<int> outsideStatus; // how the command ended, as outsideFreezeSettled last read it
std::atomic<int> lastEndingSignal{0};
std::atomic<int> endedShellStatus{-1}; // -1: none
// How often a frozen shell is looked at, to end it once its command has gone; and how often the
// shell is looked at for a freeze by another program.
constexpr std::chrono::milliseconds frozenPoll{20};
constexpr std::chrono::milliseconds frozenLook{100};
// How long a shell frozen by another program between two steps is left to that program.
constexpr std::chrono::milliseconds outsideFreezeGrace{1000};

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
    // A closed terminal (SIGHUP) ends the run as a stop does; the run's end is still recorded.
    if (signal == SIGTERM || signal == SIGHUP) runstate::receivedTerminate.store(true);
    unsigned char byte = static_cast<unsigned char>(signal);
    if (wakeWrite >= 0) [[maybe_unused]]
        ssize_t written = write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

void wakeForwarder() {
    if (wakeWrite >= 0) [[maybe_unused]]
        ssize_t written = write(wakeWrite, &rearmByte, 1);
}

// Under groupMutex: whether a shell frozen by another program, with nothing of its command left, is
// ours to end. One whose last step ended on a signal was stopped with it. One between two steps (its
// last step ended by itself, or none did) may still be looked at by the program that froze it, which
// lets it go on when its next step ignores the signal, or hands the signal on to that step: it is ours
// once it has stayed so for a while.
bool outsideFreezeSettled() {
    std::optional<int> status;
    if (!platform::frozenLeaderIsAlone(groupId, groupLeaderStart, &status)) {
        outsideAloneSince.reset();
        outsideStatus.reset();
        return false;
    }
    outsideStatus = status;
    if (status && *status > 128) return true;
    const auto now = std::chrono::steady_clock::now();
    if (!outsideAloneSince) outsideAloneSince = now;
    return now - *outsideAloneSince >= outsideFreezeGrace;
}

// Under groupMutex: the leader is alive or is our unreaped zombie (its start time still reads).
bool forwardToGroup(int signal) {
    if (groupId <= 0) return false;
    lastEndingSignal.store(signal);
    const auto result = platform::signalRun(groupId, groupLeaderStart, signal, groupShell);
    if (result.leaderFrozen) leaderFrozen = true;
    return result.sent;
}

// Under groupMutex: ends the run's shell once its command has gone. A shell frozen by another program
// is left to us (StopLadder), so that how its command ended is known: that, not the shell's SIGKILL,
// is the run's status. Every outside stop begins with an interrupt, and only a command that outlived
// it is sent more, so a command of the shell alone (no ended child to tell) ended on SIGINT. A command
// that we signalled and that chose its own exit code (a script's trap) ends the run with that code.
void releaseFrozenShell() {
    const bool ours = leaderFrozen;
    if (!ours && !outsideFreezeSettled()) return;
    std::optional<int> status;
    const auto release = platform::releaseFrozenLeader(groupId, groupLeaderStart, ours ? lastEndingSignal.load() : 0,
                                                       platform::FrozenLeader::endHere, &status);
    if (release == platform::LeaderRelease::waiting || release == platform::LeaderRelease::running) return;
    leaderFrozen = false;
    // The program that froze the shell may have let it go on for a moment since it was found alone
    // (StopLadder hands a signal on to a next step), and the shell reaped the step that told.
    if (!ours)
        endedShellStatus.store(status ? *status : outsideStatus.value_or(128 + SIGINT));
    else if (status && *status < 128)
        endedShellStatus.store(*status);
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

// Under groupMutex: a Ctrl-C for the run. The first is forwarded and starts the clock; another while
// the run goes on ends it at once.
void interruptGroup() {
    if (groupId <= 0) return;
    if (escalation.nextSignal != 0) {
        escalation.nextSignal = 0;
        forwardToGroup(SIGKILL);
        return;
    }
    forwardToGroup(SIGINT);
    escalation.nextSignal = SIGTERM;
    escalation.deadline = std::chrono::steady_clock::now() + escalationDelay;
}

constexpr int forwardedSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : forwardedSignals)
        sigaddset(&set, signal);
    return set;
}

void forwardLoop() {
    // The one thread that takes the stop signals (install()).
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    while (true) {
        int timeout = -1;
        {
            std::lock_guard lock(groupMutex);
            // The shell may have been frozen here or by another program that signalled the run (the
            // app's Ctrl+C of a run of the tool); either way it is ended once its command has gone.
            if (groupId > 0) releaseFrozenShell();
            if (escalation.nextSignal != 0) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(escalation.deadline -
                                                                              std::chrono::steady_clock::now());
                timeout = int(std::max<int64_t>(left.count(), 0));
            }
            if (groupId > 0) {
                const int poll = int((leaderFrozen ? frozenPoll : frozenLook).count());
                timeout = timeout < 0 ? poll : std::min(timeout, poll);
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

    setDisposition(SIGPIPE, SIG_IGN);
    setDisposition(SIGCHLD, SIG_DFL);
    // The stop signals are taken by the forwarding thread alone: this thread and those it starts from
    // now on block them, so none is ever held back in a thread that waits (a sanitizer delivers a
    // signal only when the thread that took it leaves a call such as waitid). One that comes meanwhile
    // stays pending until the forwarder takes it.
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    for (int signal : forwardedSignals)
        setDisposition(signal, onSignal);
    forwarder = std::thread(forwardLoop);
}

void SignalForwarding::uninstall() {
    const bool installed = wakeWrite >= 0;
    if (installed) {
        // The handlers stay until the forwarder has gone: a signal still pending when it started was
        // taken by it then, never by the default action.
        unsigned char stop = 0;
        while (write(wakeWrite, &stop, 1) < 0 && errno == EINTR) {
        }
        if (forwarder.joinable()) forwarder.join();
        const int readEnd = wakeRead, writeEnd = wakeWrite;
        wakeRead = wakeWrite = -1;
        close(readEnd);
        close(writeEnd);
    }
    for (int signal : forwardedSignals)
        setDisposition(signal, SIG_DFL);
    if (installed) {
        const sigset_t set = stopSignals();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

void SignalForwarding::setEscalationDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(groupMutex);
    escalationDelay = delay;
}

void SignalForwarding::setChildGroup(pid_t pgid, int64_t leaderStartTime, const std::string& shell) {
    std::lock_guard lock(groupMutex);
    groupId = pgid;
    groupLeaderStart = leaderStartTime;
    groupShell = shell;
    leaderFrozen = false;
    outsideAloneSince.reset();
    outsideStatus.reset();
    lastEndingSignal.store(0);
    endedShellStatus.store(-1);
    escalation = {};
    if (runstate::receivedInterrupt.load()) interruptGroup();
    if (runstate::receivedTerminate.load()) forwardToGroup(SIGTERM);
    // The forwarder, asleep without a run, starts looking at this one's shell.
    wakeForwarder();
}

void SignalForwarding::clearChildGroup() {
    std::lock_guard lock(groupMutex);
    groupId = 0;
    groupLeaderStart = 0;
    leaderFrozen = false;
    escalation = {};
}

int SignalForwarding::endingSignal() {
    return lastEndingSignal.load();
}

std::optional<int> SignalForwarding::statusOfEndedShell() {
    const int status = endedShellStatus.load();
    return status < 0 ? std::nullopt : std::optional<int>(status);
}

} // namespace runyard::cli
