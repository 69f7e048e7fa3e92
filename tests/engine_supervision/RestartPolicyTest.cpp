// The restart policy alone: what an exit leads to, and what a countdown does when it ends.
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Runyard/engine/supervision/BackgroundExecutor.h"
#include "Runyard/engine/supervision/HeapTrimmer.h"
#include "Runyard/engine/supervision/RestartPolicy.h"
#include "Runyard/engine/supervision/RunRecords.h"
#include "Runyard/engine/supervision/StopMarks.h"
#include "tests/engine_supervision/EngineTestSupport.h"

namespace runyard {
namespace {

using AfterExit = RestartPolicy::AfterExit;

TEST(RestartPolicyDecision, AnExitLeadsToAStopACrashOrARestart) {
    // status, stopped by the app, auto-restart on, restarts held back → outcome
    const std::vector<std::tuple<int, bool, bool, bool, AfterExit>> cases = {
        {0, false, true, false, AfterExit::stopped}, // a clean exit never restarts
        {0, true, false, false, AfterExit::stopped},
        {1, true, true, false, AfterExit::stopped}, // a stop's non-zero exit is still a stop
        {143, true, true, true, AfterExit::stopped},
        {1, false, false, false, AfterExit::crashed},
        {1, false, true, true, AfterExit::crashed}, // flagged by the tool: no restart
        {1, false, true, false, AfterExit::crashedAndRestarting},
        {-9, false, true, false, AfterExit::crashedAndRestarting},
    };
    // The conditions have an order. A stop by the app or a status of 0 gives stopped whatever the
    // other flags say, and only then do auto-restart and its suppression decide between a plain
    // crash and a restart.
    for (const auto& [status, stoppedByApp, autoRestart, suppressed, expected] : cases)
        EXPECT_EQ(RestartPolicy::afterExit(status, stoppedByApp, autoRestart, suppressed), expected)
            << status << " " << stoppedByApp << " " << autoRestart << " " << suppressed;
}

// The policy runs here without a process manager. Its records have no stores behind them, and its
// restart callback only notes the entry, so no process is started.
class RestartPolicyTest : public ::testing::Test {
  protected:
    // SetUp runs after the fields below are constructed, so their constructors cannot count on
    // this call.
    void SetUp() override { test::application(); }

    // Fields are built in this order and destroyed in reverse. The records are given the executor
    // and trimmer, and the policy the marks and records, so each must be declared before its user.
    BackgroundExecutor executor;
    HeapTrimmer trimmer;
    StopMarks marks{{}};
    RunRecords records{nullptr, nullptr, nullptr, executor, trimmer};
    std::vector<RunningProcessPtr> restarted;
    RestartPolicy policy{marks, records, [this](const RunningProcessPtr& due) { restarted.push_back(due); }};
    RunningProcessPtr entry = RunningProcess::createAdHoc("true", "/", 100);
};

TEST_F(RestartPolicyTest, ANegativeDelaySchedulesNothingAndZeroRestartsAtOnce) {
    EXPECT_FALSE(policy.scheduleAutoRestart(entry, -1));
    EXPECT_FALSE(policy.isCountingDown(entry->id()));
    EXPECT_TRUE(restarted.empty());

    // With a delay of 0 the callback runs inside this call, which is why the next line can check
    // it without waiting.
    policy.scheduleAutoRestart(entry, 0);
    ASSERT_EQ(restarted.size(), 1u);
    EXPECT_FALSE(policy.isCountingDown(entry->id()));
}

TEST_F(RestartPolicyTest, ACountdownEndsInARestartUnlessAStopCameMeanwhile) {
    entry->setStatus(ProcessStatus::crashed(1));
    ASSERT_TRUE(policy.scheduleAutoRestart(entry, 1));
    // The status changes as soon as the countdown is scheduled, not when it ends.
    EXPECT_TRUE(entry->status().is(ProcessStatus::Kind::restarting));
    ASSERT_TRUE(test::waitFor([&] { return !restarted.empty(); }));
    EXPECT_FALSE(policy.isCountingDown(entry->id()));

    // The first restart is removed so that the empty list at the end speaks for the second
    // countdown alone.
    restarted.clear();
    ASSERT_TRUE(policy.scheduleAutoRestart(entry, 1));
    // The mark is set while the countdown is running and takes effect when it ends: the entry
    // becomes stopped and the callback is not called.
    marks.suppressAutoRestart(entry->id());
    ASSERT_TRUE(test::waitFor([&] { return entry->status().is(ProcessStatus::Kind::stopped); }));
    EXPECT_TRUE(restarted.empty());
    // The cancelled countdown uses up the mark, so it cannot make a later exit of this entry look
    // like a stop.
    EXPECT_FALSE(marks.isStoppedByApp(entry->id()));
    EXPECT_TRUE(test::contains(test::bufferTexts(*entry), "⏹ Auto-restart cancelled"));
}

} // namespace
} // namespace runyard
