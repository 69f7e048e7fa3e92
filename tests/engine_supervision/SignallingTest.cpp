// Signals reach a run from the run signaller's thread: Stop, Ctrl+C, Force Stop and quit return to the
// event loop at once, however long the signalling takes, and the run ends as it would otherwise.
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "shared/platform/RunSession.h"
#include "tests/engine_supervision/EngineTestSupport.h"

namespace runyard::test {
namespace {

using Kind = ProcessStatus::Kind;

// Holds every signal of the runs back until the test opens it, and records the order they came in.
class SignalGate {
  public:
    RunSignaller::Calls calls(const std::shared_ptr<SignalGate>& self) {
        auto system = RunSignaller::systemCalls();
        RunSignaller::Calls calls = system;
        calls.signalRun = [self, system](pid_t sid, int64_t start, int signal, const std::string& shell,
                                         platform::FrozenLeader frozen) {
            {
                std::unique_lock lock(self->mutex_);
                self->order_.push_back(signal);
                self->changed_.wait(lock, [&] { return self->open_; });
            }
            return system.signalRun(sid, start, signal, shell, frozen);
        };
        return calls;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    std::vector<int> order() {
        std::lock_guard lock(mutex_);
        return order_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::vector<int> order_;
};

class SignallingTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        manager->setRunSignaller(std::make_shared<RunSignaller>(gate->calls(gate)));
    }
    // The engine's teardown kills what is left and waits for it: the gate must not hold that.
    void TearDown() override {
        gate->open();
        EngineTest::TearDown();
    }
    // A list whose first step runs: the shell waits for its sleep, with "after" still to come.
    RunningProcessPtr runList(const std::string& command = "echo go; sleep 100; echo after") {
        auto entry = manager->runAdHoc(command, workDir);
        EXPECT_TRUE(waitFor([&] {
            if (!entry->process || !contains(bufferTexts(*entry), "go")) return false;
            for (pid_t pid : platform::sessionMembers(entry->process->pid(), entry->process->startTime()))
                if (readFile("/proc/" + std::to_string(pid) + "/comm") == "sleep\n") return true;
            return false;
        }));
        return entry;
    }
    // The event loop runs while the first signal is held at the gate.
    void expectLoopRunsWhileHeld() {
        bool ticked = false;
        QObject context;
        QTimer::singleShot(0, &context, [&] { ticked = true; });
        EXPECT_TRUE(waitFor([&] { return ticked && !gate->order().empty(); }));
    }
    // The state letter of /proc/<pid>/stat ('T': stopped), 0 when it is gone.
    static char processState(pid_t pid) {
        const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
    }
    bool nothingLeft(pid_t leader, int64_t startTime) {
        return waitFor([&] { return !platform::runIsAlive(leader, startTime); }, 10000);
    }

    std::shared_ptr<SignalGate> gate = std::make_shared<SignalGate>();
};

TEST_F(SignallingTest, StopReturnsBeforeTheSignalIsSentAndEndsTheRunAsBefore) {
    auto entry = runList();
    const pid_t leader = entry->process->pid();
    const int64_t startTime = entry->process->startTime();

    manager->stop(entry);
    expectLoopRunsWhileHeld();
    // Held: the run goes on meanwhile.
    EXPECT_TRUE(entry->process->isRunning());
    EXPECT_TRUE(entry->status().isActive());

    gate->open();
    ASSERT_TRUE(waitFor([&] { return contains(bufferTexts(*entry), "✓ Process stopped (exit code 15)"); }))
        << ::testing::PrintToString(bufferTexts(*entry));
    EXPECT_TRUE(waitForStatus(entry, Kind::stopped));
    EXPECT_FALSE(contains(bufferTexts(*entry), "after"));
    EXPECT_TRUE(nothingLeft(leader, startTime));
}

TEST_F(SignallingTest, SignalsToOneRunAreSentInTheOrderAskedFor) {
    auto entry = runList();
    const pid_t leader = entry->process->pid();
    const int64_t startTime = entry->process->startTime();

    manager->sendInterrupt(entry);
    manager->forceStop(entry);
    expectLoopRunsWhileHeld();
    EXPECT_TRUE(entry->process->isRunning());

    gate->open();
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped)) << ::testing::PrintToString(bufferTexts(*entry));
    const auto order = gate->order();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], SIGINT);
    EXPECT_EQ(order[1], SIGKILL);
    EXPECT_FALSE(contains(bufferTexts(*entry), "after"));
    EXPECT_TRUE(nothingLeft(leader, startTime));
}

TEST_F(SignallingTest, QuitRepliesOnlyOnceItsRunsAreSignalledAndGone) {
    auto entry = runList();
    const pid_t leader = entry->process->pid();
    const int64_t startTime = entry->process->startTime();

    bool replied = false;
    manager->terminateAllForQuit([&] { replied = true; });
    expectLoopRunsWhileHeld();
    ASSERT_TRUE(waitPastDeferredSteps(300));
    EXPECT_FALSE(replied);

    gate->open();
    ASSERT_TRUE(waitFor([&] { return replied; }, 60000));
    EXPECT_TRUE(nothingLeft(leader, startTime));
    EXPECT_TRUE(state->runningProcesses().empty());
}

// A stop of the tool (`runyard stop`) reaches an app run twice: the app's own SIGTERM, on the tool's
// request, and the tool's ladder. When the ladder's look lets the frozen shell go first, to run its exit
// trap, the app's own look finds the shell running again: it gives it the end of its input, which dash
// reads after an interrupt, so that the run ends then and not at the ladder's last rung.
TEST_F(SignallingTest, AShellLetGoByAnotherProgramFirstIsGivenTheEndOfItsInput) {
    if (!std::filesystem::exists("/bin/dash")) GTEST_SKIP() << "dash is not installed (scripts/setup adds it)";
    env.set("SHELL", "/bin/dash");
    gate->open();
    const auto system = RunSignaller::systemCalls();
    RunSignaller::Calls calls = system;
    // The app's stop leaves the shell frozen, as when the command's processes have not gone yet.
    calls.signalRun = [system](pid_t sid, int64_t start, int signal, const std::string& shell, platform::FrozenLeader) {
        return system.signalRun(sid, start, signal, shell, platform::FrozenLeader::leaveToSupervisor);
    };
    auto ladderLetGo = std::make_shared<std::atomic<bool>>(false);
    calls.releaseFrozenLeader = [system, ladderLetGo](pid_t sid, int64_t start, int signal, std::optional<int>* status) {
        if (*ladderLetGo) return system.releaseFrozenLeader(sid, start, signal, status);
        // The ladder's look (its first rung) comes before the app's, and lets the shell go.
        if (platform::releaseFrozenLeader(sid, start, SIGINT) != platform::LeaderRelease::letGo)
            return platform::LeaderRelease::waiting;
        *ladderLetGo = true;
        // The app's next look finds it running (this is the signaller's thread: no event loop here).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (processState(sid) == 'T' && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return platform::LeaderRelease::waiting;
    };
    manager->setRunSignaller(std::make_shared<RunSignaller>(calls));

    auto entry = runList("trap 'echo bye' EXIT; echo go; sleep 100; echo after");
    const pid_t leader = entry->process->pid();
    const int64_t startTime = entry->process->startTime();
    manager->stop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped, 10000)) << ::testing::PrintToString(bufferTexts(*entry));
    EXPECT_TRUE(*ladderLetGo);
    EXPECT_TRUE(contains(bufferTexts(*entry), "bye"));
    EXPECT_FALSE(contains(bufferTexts(*entry), "after"));
    EXPECT_TRUE(nothingLeft(leader, startTime));
}

} // namespace
} // namespace runyard::test
