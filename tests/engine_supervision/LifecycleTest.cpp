// Stopping, force stopping, interrupting, end of input, restarts, the auto-restart countdown, removal
// and quit, with real children.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Runyard/engine/supervision/ChildProcess.h"
#include "shared/platform/ProcessInfo.h"
#include "tests/engine_supervision/EngineTestSupport.h"

namespace runyard::test {
namespace {

using Lines = std::vector<std::string>;
using Kind = ProcessStatus::Kind;
const std::string rule = ProcessManager::separatorLine;

// Both codes mean an end by SIGTERM, which is signal 15. A program killed directly reports 15,
// while a shell that outlives its killed job exits with 128 + 15 = 143. Which one appears depends
// on whether the shell replaced itself with the program.
bool isStopLine(const std::string& text) {
    return text == "✓ Process stopped (exit code 15)" || text == "✓ Process stopped (exit code 143)";
}

class LifecycleTest : public EngineTest {
  protected:
    // Reads through storedLines, which first waits for the manager's executor, so lines still on
    // their way to the store are included.
    std::vector<int64_t> seqs(const RunningProcess& entry) {
        std::vector<int64_t> result;
        for (const auto& line : storedLines(entry))
            result.push_back(line.seq);
        return result;
    }
    // Counts stored lines that begin with the text, so a caller can leave out a varying end such
    // as the exit code.
    size_t storedCount(const RunningProcess& entry, const std::string& text) {
        size_t n = 0;
        for (const auto& line : storedLines(entry))
            n += line.text.rfind(text, 0) == 0;
        return n;
    }
    // The store refuses lines (as on a full disk) until storeTakesLines().
    void storeRefusesLines() {
        // The trigger aborts inserts into output_lines alone, so other tables can still be written
        // while lines are refused. The text given to RAISE comes back as the database's error
        // message.
        store->dbPool().writeWithoutTransaction([](db::Connection& c) {
            c.execute("CREATE TRIGGER refuse_lines BEFORE INSERT ON output_lines "
                      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        });
    }
    void storeTakesLines() {
        store->dbPool().writeWithoutTransaction([](db::Connection& c) { c.execute("DROP TRIGGER refuse_lines"); });
    }
    // The part in brackets is the message raised by the trigger in storeRefusesLines(), so the two
    // texts must change together.
    static constexpr const char* lostOutputWarning =
        "⚠ Output could not be saved (database or disk is full); lines are lost until it can be written again";
};

// Follows one entry through two launches, the first ended by stop() and the second by forceStop().
// Both must land in one stored run, with line numbers that carry on and the exit code of the
// latest end.
TEST_F(LifecycleTest, AGracefulStopEndsTheRunAndTheEntryStartsAgainIntoTheSameRun) {
    auto config = save(command("sleeper", "echo up; exec sleep 30"));
    auto entry = manager->start(config);
    ASSERT_TRUE(waitForProgram(*entry, "sleep"));
    manager->stop(entry);
    // Both sets hold the entry from the stop request until its exit has been handled. They are
    // checked before the test waits again, and must be empty once the status is stopped.
    EXPECT_TRUE(manager->suppressAutoRestartFor().count(entry->id()));
    EXPECT_TRUE(manager->stopRequestedFor().count(entry->id()));
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    // The shell may report the killed job ("Terminated") before the exit lines.
    auto texts = after(after(bufferTexts(*entry), "up"), "⏹ Sending SIGTERM (graceful stop)...");
    texts = after(texts, rule);
    // What remains is the stop line and the execution time. after() returns its whole input when a
    // marker is missing, so this size check also catches a missing marker.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(isStopLine(texts[0])) << texts[0];
    EXPECT_TRUE(manager->suppressAutoRestartFor().empty());
    EXPECT_TRUE(manager->stopRequestedFor().empty());
    manager->executor().waitForIdle();
    // A finished run has no row in the registry, although its lines stay in the store.
    EXPECT_FALSE(registry->instance(entry->id().toString()));

    // Starting the command again relaunches the same entry; its lines continue the stored run.
    EXPECT_EQ(manager->start(config), entry);
    ASSERT_TRUE(waitFor([&] { return entry->restartCount() == 1 && entry->status().is(Kind::running); }));
    EXPECT_TRUE(contains(bufferTexts(*entry), "🔄 Restarting... (restart #1)"));
    ASSERT_TRUE(waitForProgram(*entry, "sleep"));
    manager->forceStop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    EXPECT_TRUE(contains(bufferTexts(*entry), "⏹ Sending SIGKILL (force stop)..."));
    EXPECT_TRUE(contains(bufferTexts(*entry), "✓ Process stopped (exit code 9)"));
    auto numbers = seqs(*entry);
    // Numbers start at 1 and have no gaps across both launches. A relaunch that began counting
    // again, or a lost line, would break the match.
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], int64_t(i + 1));
    EXPECT_EQ(storedCount(*entry, "▶ Starting: echo up; exec sleep 30"), 2u);
    // A requested stop finishes the run, so each of the two launches has its own exit line here.
    // An automatic restart differs: it leaves the run open between launches.
    EXPECT_EQ(storedCount(*entry, "■ Exited with code "), 2u);
    auto run = store->run(entry->id().toString());
    ASSERT_TRUE(run);
    // The stored code is that of the second end, where SIGKILL is signal 9. It replaces the code
    // left by the first stop.
    EXPECT_EQ(run->exitCode, 9);
}

// The trap prints a line instead of ending the shell, and the loop keeps it alive. "armed" is
// printed after the trap is set, so waiting for it ensures that SIGTERM meets the handler and not
// a shell still starting. The short sleeps matter because a shell runs a trap after its foreground
// command returns.
TEST_F(LifecycleTest, AForceStopEndsAChildThatIgnoresSigterm) {
    auto entry =
        manager->start(save(command("stubborn", "sh -c 'trap \"echo TERM ignored\" TERM; echo armed; while :; do sleep 0.2; done'")));
    ASSERT_TRUE(waitFor([&] { return contains(bufferTexts(*entry), "armed"); }));
    manager->stop(entry);
    // The child had its SIGTERM and lives on.
    ASSERT_TRUE(waitFor([&] { return contains(bufferTexts(*entry), "TERM ignored"); }));
    EXPECT_TRUE(entry->status().is(Kind::running));
    manager->forceStop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    EXPECT_TRUE(contains(bufferTexts(*entry), "✓ Process stopped (exit code 9)"));
}

// End of input lets cat finish by itself with code 0, which counts as stopped. SIGINT kills sleep,
// and because an interrupt is not treated as a stop request, that end counts as crashed.
TEST_F(LifecycleTest, InterruptAndEndOfInputReachTheChild) {
    auto cat = manager->runAdHoc("cat", workDir);
    ASSERT_TRUE(waitForStatus(cat, Kind::running));
    manager->sendEndOfInput(cat);
    ASSERT_TRUE(waitForStatus(cat, Kind::stopped));
    auto texts = bufferTexts(*cat);
    EXPECT_TRUE(contains(texts, "⏹ Sending EOF (Ctrl+D)..."));
    EXPECT_TRUE(contains(texts, "✓ Process exited cleanly (exit code 0)"));
    // Ctrl+D on an entry that no longer runs writes nothing.
    const auto count = cat->outputAppendCount();
    manager->sendEndOfInput(cat);
    manager->sendInterrupt(cat);
    EXPECT_EQ(cat->outputAppendCount(), count);

    auto sleeper = manager->runAdHoc("exec sleep 30", workDir);
    ASSERT_TRUE(waitForProgram(*sleeper, "sleep"));
    manager->sendInterrupt(sleeper);
    ASSERT_TRUE(waitFor([&] { return !sleeper->status().isActive(); }));
    EXPECT_TRUE(contains(bufferTexts(*sleeper), "⏹ Sending SIGINT (Ctrl+C)..."));
    EXPECT_TRUE(sleeper->status().is(Kind::crashed));
}

// An external instance id marks a run that this manager did not start. Without a recorded group an
// interrupt leaves no trace in the buffer, while end of input leaves a warning.
TEST_F(LifecycleTest, CommandLineRunsAreNeverSignalledFromHere) {
    auto entry = RunningProcess::createAdHoc("x", workDir, 10);
    entry->setExternalInstanceId(std::string("TOOL-RUN"));
    entry->setStatus(ProcessStatus::running());
    manager->sendInterrupt(entry); // no process group recorded: nothing
    EXPECT_EQ(entry->outputAppendCount(), 0);
    manager->sendEndOfInput(entry);
    EXPECT_EQ(bufferTexts(*entry),
              Lines{"⚠ Input isn't available for a process started from the command line."});
    // If the missing start time were not enough to hold the signal back, SIGINT would hit the test
    // program itself. The line in the buffer is written all the same.
    entry->externalPgid = ::getpgrp(); // our own group, with no matching start time: never signalled
    manager->sendInterrupt(entry);
    EXPECT_TRUE(contains(bufferTexts(*entry), "⏹ Sending SIGINT (Ctrl+C)..."));
}

// The pre-command is still running when the stop arrives, so the main command must not follow. The
// chain ends with its own "stopped by user" line in place of the usual line with an exit code.
TEST_F(LifecycleTest, AStopBetweenChainStepsEndsTheChain) {
    auto config = command("pre", "echo main");
    config.preCommand = "exec sleep 30";
    auto entry = manager->start(save(config));
    ASSERT_TRUE(waitForStatus(entry, Kind::runningPreCommand));
    ASSERT_TRUE(waitForProgram(*entry, "sleep"));
    manager->stop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    auto texts = bufferTexts(*entry);
    EXPECT_EQ(after(texts, "⏹ Sending SIGTERM (graceful stop)..."),
              (Lines{rule, "⏹ Execution stopped by user", "  Execution time: ?"}));
    EXPECT_FALSE(contains(texts, "main"));
    EXPECT_TRUE(manager->stopRequestedFor().empty());
}

// Auto-restart is on with a delay of 0, so an exit mistaken for a crash would relaunch at once and
// print its own line. The requested restart has to suppress that and relaunch exactly once.
TEST_F(LifecycleTest, RestartingARunningEntryStopsItThenRelaunches) {
    auto config = command("server", "echo serving http://localhost:4000/; exec sleep 30");
    config.autoRestart = true;
    config.restartDelaySeconds = 0;
    auto entry = manager->start(save(config));
    ASSERT_TRUE(waitFor([&] { return entry->detectedURLs().size() == 1; }));
    ASSERT_TRUE(waitForProgram(*entry, "sleep"));
    manager->restartRunning(entry);
    ASSERT_TRUE(waitFor([&] { return entry->restartCount() == 1 && entry->status().is(Kind::running); }));
    auto texts = bufferTexts(*entry);
    auto tail = after(after(texts, "🔄 Restarting (sending SIGTERM)..."), rule);
    // The tail holds the stop line, the execution time, a blank line, the restart line and the new
    // start line, at indexes 0 to 4. Later output may follow, so the size is a lower bound.
    ASSERT_GE(tail.size(), 5u);
    EXPECT_TRUE(isStopLine(tail[0])) << tail[0];
    EXPECT_EQ(tail[2], "");
    EXPECT_EQ(tail[3], "🔄 Restarting... (restart #1)");
    EXPECT_EQ(tail[4], "▶ Starting: echo serving http://localhost:4000/; exec sleep 30");
    // No automatic restart followed the stop, and the links were collected afresh.
    EXPECT_FALSE(contains(texts, "🔄 Auto-restarting immediately..."));
    ASSERT_TRUE(waitFor([&] { return entry->detectedURLs().size() == 1; }));
    ASSERT_TRUE(waitForProgram(*entry, "sleep"));
    manager->stop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    auto numbers = seqs(*entry);
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], int64_t(i + 1));
}

// The command fails at once each time, so the entry cycles between crash, countdown and relaunch
// until the countdown is cancelled. The cycle keeps one stored run open throughout.
TEST_F(LifecycleTest, AnAutoRestartCountsDownRelaunchesAndKeepsOneStoredRun) {
    auto config = command("flaky", "echo try; exit 2");
    config.autoRestart = true;
    config.restartDelaySeconds = 2;
    auto entry = manager->start(save(config));
    std::vector<ProcessStatus> statuses;
    QObject::connect(entry.get(), &RunningProcess::statusChanged,
                     [&] { statuses.push_back(entry->status()); });
    // A restart count of 2 together with a countdown means that three launches have crashed. Two
    // real countdowns of two seconds have passed by then, hence the longer timeout.
    ASSERT_TRUE(
        waitFor([&] { return entry->restartCount() == 2 && entry->status().is(Kind::restarting); }, 60000));
    auto texts = bufferTexts(*entry);
    // after() cuts at the first match, so the tail begins right after the first crash even though
    // later crashes print the same line.
    auto tail = after(texts, "  (Misuse of shell command)");
    ASSERT_GE(tail.size(), 4u);
    EXPECT_EQ(tail[0], "⏱ Auto-restart in 2 seconds...");
    EXPECT_EQ(tail[1], "");
    EXPECT_EQ(tail[2], "🔄 Restarting... (restart #1)");
    // The status changes once per second, from 2 to 1, and then goes straight to starting without
    // showing 0. The search wants these four in a row anywhere in the list, since later cycles add
    // more of them.
    std::vector<ProcessStatus> expected = {ProcessStatus::crashed(2), ProcessStatus::restarting(2),
                                           ProcessStatus::restarting(1), ProcessStatus::starting()};
    ASSERT_GE(statuses.size(), expected.size());
    EXPECT_TRUE(std::search(statuses.begin(), statuses.end(), expected.begin(), expected.end()) !=
                statuses.end());
    manager->executor().waitForIdle();
    // During a countdown the run still counts as open, so its registry row must remain.
    EXPECT_TRUE(registry->instance(entry->id().toString()));
    EXPECT_TRUE(manager->hasRestartTask(entry->id()));

    manager->cancelAutoRestart(entry);
    // Cancelling leaves the entry crashed with code 1, not with the command's own code 2. The
    // stored run gets the same 1.
    EXPECT_EQ(entry->status(), ProcessStatus::crashed(1));
    EXPECT_EQ(bufferTexts(*entry).back(), "⏹ Auto-restart cancelled");
    EXPECT_FALSE(manager->hasRestartTask(entry->id()));
    // The cancelled run is finished: one stored run spanning three launches, and no registry row.
    EXPECT_EQ(storedCount(*entry, "▶ Starting: echo try; exit 2"), 3u);
    // The two crashes that led to a relaunch wrote no exit line. The single one comes from the
    // cancellation, which closes the run.
    EXPECT_EQ(storedCount(*entry, "■ Exited with code "), 1u);
    EXPECT_EQ(store->run(entry->id().toString())->exitCode, 1);
    EXPECT_FALSE(registry->instance(entry->id().toString()));
    // Past the end of the cancelled countdown: no relaunch.
    ASSERT_TRUE(waitPastDeferredSteps(int(config.restartDelaySeconds) * 1000));
    EXPECT_EQ(entry->restartCount(), 2);
}

// No child exists during a countdown, so stop() has nothing to signal and takes effect before it
// returns. It ends as stopped, and the stored run keeps the command's real code 4, unlike
// cancelAutoRestart(), which records 1.
TEST_F(LifecycleTest, StoppingDuringACountdownStopsTheEntryAndItCanStartAgain) {
    auto config = command("flaky", "exit 4");
    config.autoRestart = true;
    config.restartDelaySeconds = 30;
    auto entry = manager->start(save(config));
    ASSERT_TRUE(waitForStatus(entry, Kind::restarting));
    // A second countdown replaces the first.
    manager->scheduleAutoRestart(entry, 20);
    EXPECT_EQ(entry->status(), ProcessStatus::restarting(20));
    manager->stop(entry);
    EXPECT_EQ(entry->status(), ProcessStatus::stopped());
    EXPECT_EQ(bufferTexts(*entry).back(), "⏹ Auto-restart cancelled");
    EXPECT_FALSE(manager->hasRestartTask(entry->id()));
    // There is no exit to come that would clear this set. An id left behind would hold back the
    // auto-restart that the next start expects.
    EXPECT_TRUE(manager->suppressAutoRestartFor().empty());
    manager->executor().waitForIdle();
    EXPECT_EQ(store->run(entry->id().toString())->exitCode, 4);
    EXPECT_FALSE(registry->instance(entry->id().toString()));

    manager->start(config);
    // The manual start counts as restart 1, and the new crash leads to a countdown again. This
    // shows that the earlier stop did not switch auto-restart off for good.
    ASSERT_TRUE(waitFor([&] { return entry->restartCount() == 1 && entry->status().is(Kind::restarting); }));
    manager->removeProcess(entry); // active: refused
    EXPECT_EQ(state->runningProcesses().size(), 1u);
}

// A negative delay means no countdown even though auto-restart is on. The explanation of the exit
// code stays the last line, and the run is closed with code 5.
TEST_F(LifecycleTest, ANegativeDelayFinishesTheRunAtOnce) {
    auto config = command("flaky", "exit 5");
    config.autoRestart = true;
    config.restartDelaySeconds = -1;
    auto entry = manager->start(save(config));
    ASSERT_TRUE(waitForStatus(entry, Kind::crashed));
    EXPECT_EQ(bufferTexts(*entry).back(), "  (Exit code 5)");
    manager->executor().waitForIdle();
    EXPECT_EQ(store->run(entry->id().toString())->exitCode, 5);
    EXPECT_FALSE(registry->instance(entry->id().toString()));
}

TEST_F(LifecycleTest, ARelaunchThatCannotStartEndsTheContinuedRun) {
    auto config = command("flaky", "exit 2");
    config.autoRestart = true;
    config.restartDelaySeconds = 1;
    auto entry = manager->start(save(config));
    ASSERT_TRUE(waitForStatus(entry, Kind::restarting));
    // The shell is taken from the environment at each launch, so changing it during the one-second
    // countdown makes just the relaunch fail. A launch that fails is shown as crashed with -1.
    env.set("SHELL", (env.root() / "no-such-shell").string());
    ASSERT_TRUE(waitFor([&] { return entry->status() == ProcessStatus::crashed(-1); }));
    EXPECT_EQ(bufferTexts(*entry).back().rfind("✖ Failed to start: ", 0), 0u);
    manager->executor().waitForIdle();
    // The first launch exited with 2, but the run was still open, so the failed relaunch decides
    // its final code. The registry row and the output writer have to go too, as no child exit will
    // follow to clear them.
    EXPECT_EQ(store->run(entry->id().toString())->exitCode, -1);
    EXPECT_FALSE(registry->instance(entry->id().toString()));
    EXPECT_FALSE(manager->outputWriter(entry->id()));
}

// The command is looked up among the saved ones at the time of the restart. With the list emptied,
// the entry gains an error line and keeps its earlier status.
TEST_F(LifecycleTest, ARestartNeedsItsSavedCommand) {
    auto config = save(command("gone", "exit 1"));
    auto entry = manager->start(config);
    ASSERT_TRUE(waitForStatus(entry, Kind::crashed));
    state->setSavedCommands({});
    manager->restart(entry);
    EXPECT_EQ(bufferTexts(*entry).back(), "✖ Cannot restart: command configuration not found");
    EXPECT_EQ(entry->status(), ProcessStatus::crashed(1));
}

// Removing the selected c selects a, the first entry, and not its neighbour b. Removing b, which
// is not selected, leaves the selection alone, and removing the last entry clears it.
TEST_F(LifecycleTest, RemovalMovesTheSelectionToTheFirstEntry) {
    auto a = manager->runAdHoc("true", workDir);
    auto b = manager->runAdHoc("echo b", workDir);
    auto c = manager->runAdHoc("echo c", workDir);
    ASSERT_TRUE(waitFor(
        [&] { return !a->status().isActive() && !b->status().isActive() && !c->status().isActive(); }));
    state->setSelectedProcessId(c->id());
    manager->removeProcess(c);
    EXPECT_EQ(state->selectedProcessId(), a->id());
    EXPECT_EQ(state->sidebarItemOrder(), (std::vector<platform::Uuid>{a->id(), b->id()}));
    manager->removeProcess(b);
    EXPECT_EQ(state->selectedProcessId(), a->id());
    manager->removeProcess(a);
    EXPECT_FALSE(state->selectedProcessId());
    EXPECT_TRUE(state->runningProcesses().empty());
}

// An entry in its countdown has no child but still counts as running and is named to the user.
// Quitting cancels the countdown, and with no child to wait for, the reply comes before
// terminateAllForQuit() returns.
TEST_F(LifecycleTest, QuitWithNothingRunningRepliesAtOnce) {
    auto config = command("flaky", "exit 1");
    config.autoRestart = true;
    config.restartDelaySeconds = 30;
    auto entry = manager->start(save(config));
    ASSERT_TRUE(waitForStatus(entry, Kind::restarting));
    EXPECT_TRUE(manager->hasRunningAppProcesses());
    EXPECT_EQ(manager->runningAppProcessNames(), Lines{"flaky"});
    bool replied = false;
    manager->terminateAllForQuit([&] { replied = true; });
    EXPECT_TRUE(replied);
    EXPECT_FALSE(manager->hasRestartTask(entry->id()));
    EXPECT_TRUE(state->runningProcesses().empty());
}

// An empty trap makes the shell ignore SIGTERM, and the sleeps it starts inherit that. This child
// can end only by the later SIGKILL, while the polite one ends at the first signal.
TEST_F(LifecycleTest, QuitEndsEveryChildAndKillsThoseThatIgnoreSigterm) {
    auto polite = manager->runAdHoc("exec sleep 60", workDir);
    auto stubborn = manager->runAdHoc("sh -c 'trap \"\" TERM; echo armed; while :; do sleep 0.2; done'", workDir);
    ASSERT_TRUE(waitFor([&] { return contains(bufferTexts(*stubborn), "armed"); }));
    ASSERT_TRUE(waitForProgram(*polite, "sleep"));
    // The pid is noted before quitting, while the entry surely has its process, so that its end
    // can be checked after the entries are gone.
    const pid_t stubbornPid = stubborn->process->pid();
    bool replied = false;
    QElapsedTimer clock;
    clock.start();
    manager->terminateAllForQuit([&] { replied = true; });
    ASSERT_TRUE(waitFor([&] { return replied; }, 60000));
    // The stubborn child is given a grace period before it is killed, and the reply waits for
    // that. The bound shows that the kill does not come early.
    EXPECT_GE(clock.elapsed(), 9000);
    EXPECT_TRUE(polite->status().is(Kind::stopped));
    EXPECT_TRUE(state->runningProcesses().empty());
    EXPECT_TRUE(waitFor([&] { return manager->liveChildCount() == 0; }));
    EXPECT_FALSE(platform::processExists(stubbornPid));
}

// removeProcess() refuses active entries, so the status is changed first to let the removal
// through. The manager counts children apart from entries: one child is live while the list is
// empty, and quitting must still find and end it.
TEST_F(LifecycleTest, QuitAlsoEndsChildrenOfRemovedEntries) {
    auto entry = manager->runAdHoc("sh -c 'trap \"\" TERM; echo armed; while :; do sleep 0.2; done'", workDir);
    ASSERT_TRUE(waitFor([&] { return contains(bufferTexts(*entry), "armed"); }));
    const pid_t pid = entry->process->pid();
    // Shown as ended although its child still runs (the status is set from outside, as a failed
    // relaunch would leave it), then removed.
    entry->setStatus(ProcessStatus::crashed(1));
    manager->removeProcess(entry);
    EXPECT_TRUE(state->runningProcesses().empty());
    EXPECT_EQ(manager->liveChildCount(), 1u);
    bool replied = false;
    manager->terminateAllForQuit([&] { replied = true; });
    ASSERT_TRUE(waitFor([&] { return replied; }, 60000));
    EXPECT_TRUE(waitFor([&] { return !platform::processExists(pid); }));
}

// Once quitting has begun, runAdHoc() still returns an entry, so callers need not handle null. It
// is already stopped, and no child was started for it.
TEST_F(LifecycleTest, NothingStartsOnceQuittingHasBegun) {
    bool replied = false;
    manager->terminateAllForQuit([&] { replied = true; });
    ASSERT_TRUE(replied);
    auto late = manager->runAdHoc("exec sleep 60", workDir);
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->status().is(Kind::stopped));
    EXPECT_EQ(manager->liveChildCount(), 0u);
}

// The run passes through an outage and a recovery. The warning appears while lines are refused,
// and a count of the unsaved lines follows once the store accepts them again.
TEST_F(LifecycleTest, LinesTheStoreCannotTakeAreReportedInTheRunsView) {
    // The store refuses lines (as on a full disk) while the run goes on.
    storeRefusesLines();
    auto entry = manager->start(save(command("ticker", "while :; do echo tick; sleep 0.05; done")));
    const std::string failing = lostOutputWarning;
    ASSERT_TRUE(waitFor([&] { return contains(bufferTexts(*entry), failing); }));

    storeTakesLines();
    auto reported = [&] {
        for (const auto& text : bufferTexts(*entry))
            if (text.find(" line(s) were not saved while the output store could not be written") !=
                std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor(reported));
    manager->forceStop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    // The command prints about 20 lines a second, so many writes fail during the outage. The
    // warning must be given once for the outage, not once for each refused line.
    size_t warnings = 0;
    for (const auto& text : bufferTexts(*entry))
        warnings += text == failing;
    EXPECT_EQ(warnings, 1u);
}

// The buffer holds 200 lines, so a warning added once would soon be pushed out by the flood. The
// test checks that it stays in view for as long as lines are being lost.
TEST_F(LifecycleTest, TheWarningThatOutputIsLostStaysInViewThroughAFlood) {
    settings->setOutputBufferSize(200);
    storeRefusesLines();
    auto entry = manager->start(save(command("flood", "i=0; while :; do echo line $i; i=$((i+1)); done")));
    const std::string failing = lostOutputWarning;
    ASSERT_TRUE(waitFor([&] { return contains(bufferTexts(*entry), failing); }));
    // Many buffers' worth of lines later, the warning is still among the lines shown.
    const int64_t seen = entry->outputAppendCount();
    // The append count goes on growing after old lines are dropped from the buffer. Another 2000
    // appended lines are ten full buffers, enough to push out anything not kept on purpose.
    ASSERT_TRUE(waitFor([&] { return entry->outputAppendCount() > seen + 2000; }, 60000));
    manager->forceStop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    EXPECT_TRUE(contains(bufferTexts(*entry), failing));
    storeTakesLines();
}

} // namespace
} // namespace runyard::test
