// The escalation of a Ctrl-C that the child does not end on: driven in this process, with a child of
// our own in its own group standing in for the supervised command.
#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "runyard-cli/supervision/RunState.h"
#include "runyard-cli/supervision/SignalForwarding.h"
#include "shared/platform/ProcessInfo.h"

namespace runyard::cli {
namespace {

using namespace std::chrono_literals;

// A child leading its own group that ignores the given signals, and takes every other stop signal as
// it comes whatever this process inherited (a suite started as a background job ignores SIGINT), and
// waits to be ended. Returns only once the child has set its signals up, so a signal sent at once
// meets the child's own handling.
pid_t stubbornChild(std::initializer_list<int> ignored) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::setpgid(0, 0);
        sigset_t stops;
        sigemptyset(&stops);
        for (int signal : {SIGINT, SIGTERM, SIGQUIT}) {
            ::signal(signal, SIG_DFL);
            sigaddset(&stops, signal);
        }
        ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
        for (int signal : ignored)
            ::signal(signal, SIG_IGN);
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::close(ready[1]);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    ::setpgid(pid, pid);
    char byte = 0;
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    return pid;
}

// The signal that ended `pid`, waiting for it up to a generous deadline; 0 when it did not end.
int signalThatEnded(pid_t pid, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return 0;
}

// How many of SIGINT, SIGTERM and SIGQUIT the calling thread blocks.
int blockedStopSignals() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGINT) + sigismember(&mask, SIGTERM) + sigismember(&mask, SIGQUIT);
}

// Waits, up to a generous deadline, until another thread of this process takes SIGINT and sleeps: the
// forwarder has unblocked the stop signals and waits for one. A signal sent before may meet the
// forwarder just as it unblocks it, and ThreadSanitizer's runtime sometimes never delivers one that
// lands there (without it the kernel keeps it pending until then, as it should).
bool forwarderWaiting() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    const std::string self = std::to_string(::gettid());
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            if (task.path().filename() == self) continue;
            std::ifstream status(task.path() / "status");
            bool sleeping = false, takesInterrupt = false;
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("State:", 0) == 0) sleeping = line.find("\tS") != std::string::npos;
                if (line.rfind("SigBlk:", 0) == 0)
                    takesInterrupt = !(std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1)));
            }
            if (sleeping && takesInterrupt) return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Waits, up to a generous deadline, for the handler to have noted a Ctrl-C.
bool interruptNoted() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!runstate::receivedInterrupt.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    return runstate::receivedInterrupt.load();
}

class SignalEscalationTest : public ::testing::Test {
  protected:
    void TearDown() override {
        SignalForwarding::clearChildGroup();
        SignalForwarding::uninstall();
        SignalForwarding::setEscalationDelay(SignalForwarding::defaultEscalationDelay);
        // As a new run starts: an interrupt of this test is not one of the next.
        runstate::receivedInterrupt.store(false);
        runstate::receivedTerminate.store(false);
    }
    void supervise(pid_t pid) {
        SignalForwarding::install();
        ASSERT_TRUE(platform::processStartTime(pid).has_value());
        SignalForwarding::setChildGroup(pid, *platform::processStartTime(pid));
        ASSERT_TRUE(forwarderWaiting());
    }
};

TEST_F(SignalEscalationTest, IgnoredInterruptIsFollowedByTerminateThenKill) {
    SignalForwarding::setEscalationDelay(100ms);
    const pid_t child = stubbornChild({SIGINT, SIGTERM});
    supervise(child);
    ::kill(::getpid(), SIGINT);
    EXPECT_EQ(signalThatEnded(child), SIGKILL);
    EXPECT_TRUE(runstate::receivedInterrupt.load());
}

TEST_F(SignalEscalationTest, AnotherInterruptKillsTheRunAtOnce) {
    // So long that only the second Ctrl-C can be what ends the child.
    SignalForwarding::setEscalationDelay(std::chrono::hours(1));
    const pid_t child = stubbornChild({SIGINT});
    supervise(child);
    ::kill(::getpid(), SIGINT);
    // The second once the first has been taken: two at once would be one pending signal, as they
    // never are from a terminal.
    ASSERT_TRUE(interruptNoted());
    ::kill(::getpid(), SIGINT);
    EXPECT_EQ(signalThatEnded(child), SIGKILL);
}

TEST_F(SignalEscalationTest, InterruptBeforeTheChildExistsReachesItAndEscalates) {
    SignalForwarding::setEscalationDelay(100ms);
    SignalForwarding::install();
    ASSERT_TRUE(forwarderWaiting());
    ::kill(::getpid(), SIGINT);
    // The handler has noted it before the child is launched.
    ASSERT_TRUE(interruptNoted());
    const pid_t child = stubbornChild({SIGINT, SIGTERM});
    supervise(child);
    EXPECT_EQ(signalThatEnded(child), SIGKILL);
}

TEST_F(SignalEscalationTest, ChildThatEndsOnTheInterruptGetsNothingMore) {
    SignalForwarding::setEscalationDelay(100ms);
    const pid_t child = stubbornChild({});
    supervise(child);
    ::kill(::getpid(), SIGINT);
    EXPECT_EQ(signalThatEnded(child), SIGINT);
}

TEST_F(SignalEscalationTest, OnlyTheForwarderTakesTheStopSignals) {
    SignalForwarding::setEscalationDelay(std::chrono::hours(1));
    const pid_t child = stubbornChild({});
    supervise(child);
    // This thread and one it starts now leave them to the forwarder, which still passes them on.
    EXPECT_EQ(blockedStopSignals(), 3);
    int blockedInThread = 0;
    std::thread([&] { blockedInThread = blockedStopSignals(); }).join();
    EXPECT_EQ(blockedInThread, 3);
    ::kill(::getpid(), SIGINT);
    EXPECT_EQ(signalThatEnded(child), SIGINT);
    // Afterwards this thread takes them again.
    SignalForwarding::clearChildGroup();
    SignalForwarding::uninstall();
    EXPECT_EQ(blockedStopSignals(), 0);
}

} // namespace
} // namespace runyard::cli
