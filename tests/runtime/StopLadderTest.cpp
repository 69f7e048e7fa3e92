#include <gtest/gtest.h>

#include <fstream>

#include "shared/platform/RunMembership.h"
#include "shared/platform/RunSession.h"
#include "shared/runtime/RunTargets.h"
#include "shared/runtime/StopLadder.h"
#include "tests/runtime/RuntimeTestSupport.h"
#include "tests/support/TempEnvironment.h"

using namespace runyard;
using namespace std::chrono_literals;
using runyard::test::Child;
using runyard::test::makeInstance;
using runyard::test::TempEnvironment;

namespace {

// Every wait of the ladder shortened to one second.
const StopLadderTimings quick{1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.05};

const char* const ignoresInterruptAndTerminate = "trap '' INT TERM; echo ready; while :; do sleep 0.2; done";

struct LadderFixture : ::testing::Test {
    TempEnvironment env;
    RuntimeRegistry registry{env.root() / "runtime.sqlite"};

    // The supervisor's part: remove the row when the child ends.
    std::function<void()> removesRow(const std::string& id) {
        return [this, id] { registry.deleteInstance(id); };
    }
    // A child that the stand-in supervisor watches, registered with a row for its leaf.
    struct Supervised {
        std::unique_ptr<Child> child;
        RuntimeInstance row;
    };
    Supervised supervise(const std::string& script) {
        RuntimeInstance row = makeInstance(0, 0);
        row.runToken = platform::newRunToken();
        auto child = std::make_unique<Child>(script, removesRow(row.instanceId), true, test::RunProof{row.runToken, {}});
        if (script.find("echo ready") != std::string::npos) {
            EXPECT_TRUE(child->waitForOutput("ready"));
        }
        row.leafPid = row.pgid = child->pid();
        row.startTvsec = child->startTime();
        registry.saveInstance(row);
        return {std::move(child), row};
    }
    static pid_t deadPid() {
        pid_t pid = fork();
        if (pid == 0) _exit(0);
        waitpid(pid, nullptr, 0);
        return pid;
    }
};

} // namespace

TEST_F(LadderFixture, RunThatEndedAlreadyIsReportedWithoutASignal) {
    RuntimeInstance row = makeInstance(deadPid(), 1);
    EXPECT_FALSE(row.isProcessGroupAlive());
    EXPECT_TRUE(row.hasEnded(registry));
    EXPECT_EQ(row.stopInstance(registry, false), "stop_requested");
}

TEST_F(LadderFixture, InterruptIsEnoughForAChildThatHonoursIt) {
    auto [child, row] = supervise("exec sleep 60");
    EXPECT_TRUE(row.isProcessGroupAlive());
    EXPECT_FALSE(row.hasEnded(registry));
    EXPECT_EQ(row.stopInstance(registry, false), "SIGINT");
    ASSERT_TRUE(child->waitForExit());
    EXPECT_EQ(child->terminatingSignal(), SIGINT);
}

// While a process replaces its program, /proc shows it with no environment for a moment: the run
// must still be recognised then (a stop that reached `exec npm start` there sent nothing).
TEST_F(LadderFixture, ARunIsRecognisedWhileItsProcessReplacesItsProgram) {
    const auto script = env.root() / "again.sh";
    std::ofstream(script) << "exec /bin/sh \"$0\"\n";
    auto [child, row] = supervise("exec /bin/sh '" + script.string() + "'");
    int unrecognised = 0;
    for (int look = 0; look < 500; ++look)
        if (!targets::runSessionProven(row)) ++unrecognised;
    EXPECT_EQ(unrecognised, 0);
}

TEST_F(LadderFixture, EscalatesToKillForAChildThatIgnoresInterruptAndTerminate) {
    auto [child, row] = supervise(ignoresInterruptAndTerminate);
    EXPECT_EQ(stopInstance(row, registry, false, quick), "SIGKILL");
    ASSERT_TRUE(child->waitForExit());
    EXPECT_EQ(child->terminatingSignal(), SIGKILL);
}

TEST_F(LadderFixture, ForcedStopKillsAtOnce) {
    auto [child, row] = supervise(ignoresInterruptAndTerminate);
    EXPECT_EQ(row.stopInstance(registry, true), "SIGKILL");
    ASSERT_TRUE(child->waitForExit());
    EXPECT_EQ(child->terminatingSignal(), SIGKILL);
}

TEST_F(LadderFixture, StopsTheToolSupervisorThatOutlivesItsChild) {
    const std::string id = platform::Uuid::random().toString();
    const std::string token = platform::newRunToken();
    Child manager("exec sleep 60", removesRow(id), true, test::RunProof{{}, token});
    RuntimeInstance row = makeInstance(deadPid(), 1, "cli");
    row.instanceId = id;
    row.runToken = token;
    row.managerPid = manager.pid();
    row.managerStartTvsec = manager.startTime();
    registry.saveInstance(row);
    EXPECT_TRUE(row.isManagerAlive());
    EXPECT_EQ(stopInstance(row, registry, false, quick), "SIGKILL"); // whichever signal ended it
    ASSERT_TRUE(manager.waitForExit());
    EXPECT_EQ(manager.terminatingSignal(), SIGINT);
}

TEST_F(LadderFixture, NeverSignalsTheAppThatKeepsItsRow) {
    RuntimeInstance row = makeInstance(deadPid(), 1, "app");
    row.managerPid = getpid();
    row.managerStartTvsec = runyard::test::ownStartTime();
    row.runToken = platform::newRunToken();
    platform::RunManagerMarker marker(row.runToken); // as the app holds it while it keeps the row
    registry.saveInstance(row);
    EXPECT_EQ(stopInstance(row, registry, false, quick), std::nullopt);
    EXPECT_TRUE(registry.instance(row.instanceId)); // and this process is still here
}

TEST_F(LadderFixture, AReusedPidIsNeverSignalled) {
    Child stranger("exec sleep 60");
    RuntimeInstance row = makeInstance(stranger.pid(), stranger.startTime() + 1);
    registry.saveInstance(row);
    EXPECT_EQ(stopInstance(row, registry, true, quick), "stop_requested");
    // Signals waiting together are delivered lowest number first, and SIGPROF is above every signal
    // of the ladder: the stranger ends by ours only if the ladder sent it none.
    ASSERT_FALSE(stranger.exited());
    ::kill(stranger.pid(), SIGPROF);
    ASSERT_TRUE(stranger.waitForExit());
    EXPECT_EQ(stranger.terminatingSignal(), SIGPROF);
}

TEST_F(LadderFixture, UnsafeProcessGroupsGetNoGroupSignal) {
    // A live leaf in this process's own group, named with group ids that must never be signalled.
    const std::string token = platform::newRunToken();
    Child leaf("exec sleep 60", {}, false, test::RunProof{token, {}});
    for (int32_t pgid : {0, 1}) {
        RuntimeInstance row = makeInstance(leaf.pid(), leaf.startTime());
        row.runToken = token;
        row.pgid = pgid;
        registry.saveInstance(row);
        EXPECT_EQ(stopInstance(row, registry, true, quick), std::nullopt) << pgid;
        EXPECT_FALSE(leaf.exited()) << pgid;
    }
    // Our own group: only the verified leaf is signalled, never the group (which holds this test).
    RuntimeInstance row = makeInstance(leaf.pid(), leaf.startTime());
    row.runToken = token;
    row.pgid = getpgrp();
    registry.saveInstance(row);
    EXPECT_EQ(stopInstance(row, registry, true, quick), "SIGKILL");
    ASSERT_TRUE(leaf.waitForExit());
    EXPECT_EQ(leaf.terminatingSignal(), SIGKILL);
}

TEST_F(LadderFixture, AnUnreadableRegistryIsNotTakenForAnEndedRun) {
    auto [child, row] = supervise(ignoresInterruptAndTerminate);
    registry.dbQueue().writeWithoutTransaction(
        [](db::Connection& c) { c.execute("ALTER TABLE runtime_instances RENAME TO elsewhere"); });
    EXPECT_THROW(registry.instance(row.instanceId), db::DatabaseError);
    // The ladder keeps escalating on the row it holds and reports the signal that ended the child.
    EXPECT_EQ(stopInstance(row, registry, false, quick), "SIGKILL");
    ASSERT_TRUE(child->waitForExit());
    EXPECT_EQ(child->terminatingSignal(), SIGKILL);
}

TEST_F(LadderFixture, WhatOutlivesTheLeafAndItsSupervisorIsStoppedWhole) {
    // The leaf started a background job and died; nobody supervises the run any more. The job, which
    // ignores SIGINT as background jobs of a non-interactive shell do, is still the run's and is ended.
    auto [child, row] = supervise("sleep 3431 & echo ready");
    ASSERT_TRUE(child->waitForExit());
    ASSERT_FALSE(row.isProcessGroupAlive());
    ASSERT_FALSE(platform::sessionMembers(row.pgid, row.startTvsec).empty());
    EXPECT_EQ(row.liveness(), InstanceLiveness::leafAlive);
    EXPECT_FALSE(row.hasEnded(registry));
    EXPECT_EQ(stopInstance(row, registry, false, quick), "SIGINT");
    EXPECT_TRUE(platform::sessionMembers(row.pgid, row.startTvsec).empty());
}
