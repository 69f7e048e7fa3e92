// The registry watcher with real processes and real stores: adopting the tool's runs and tailing their
// output, finishing them, honouring the tool's stop requests, stopping adopted runs from the app, and
// the memory statistics.
#include "Runyard/engine/toolruns/RegistryWatcher.h"
#include "tests/engine_state/AppStateSupport.h"

#include <thread>

#include "shared/platform/RunSession.h"
#include "shared/runtime/OutputWriter.h"

namespace runyard::test {
namespace {

using Kind = ProcessStatus::Kind;
using platform::Uuid;

class RegistryWatcherTest : public AppStateTestBase {
  protected:
    // A run of the tool for `config` (or for no saved command): `child` stands for its command.
    RuntimeInstance toolRun(const SleepingChild& child, const std::optional<CommandConfig>& config,
                            int startedSecondsAgo = 0, bool captured = true) {
        RuntimeInstance row;
        row.instanceId = Uuid::random().toString();
        if (config) row.commandId = config->id.toString();
        row.slug = "web";
        row.displayName = config ? config->name : "adhoc";
        row.leafPid = child.pid();
        row.pgid = child.pid();
        row.managerPid = 0; // no supervisor of its own: the test stands in for it
        row.source = "cli";
        row.startedAt = platform::now() - std::chrono::seconds(startedSecondsAgo);
        row.startTvsec = child.startTime();
        row.runToken = child.token();
        registry->saveInstance(row);
        if (!captured) return row;
        OutputRun run;
        run.runId = row.instanceId;
        run.commandId = row.commandId;
        run.slug = row.slug;
        run.displayName = row.displayName;
        run.source = "cli";
        run.startedAt = row.startedAt;
        store->beginRun(run, 5);
        return row;
    }
    // Lines the tool captured, numbered after those already stored.
    void capture(const RuntimeInstance& row, const std::vector<std::pair<std::string, std::string>>& lines) {
        int64_t seq = store->nextSeq(row.instanceId);
        std::vector<OutputLineRecord> records;
        for (const auto& [stream, text] : lines)
            records.push_back({row.instanceId, seq++, platform::now(), stream, text});
        store->appendLines(records, row.instanceId);
    }
    // One pass, run to its end.
    void pass() {
        bool done = false;
        registryWatcher(*manager).runPass([&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }
    RunningProcessPtr restoredEntry(const CommandConfig& config) {
        auto entry = RunningProcess::createFromCommand(config, std::nullopt, 100000);
        entry->setStatus(ProcessStatus::stopped());
        state->appendProcess(entry);
        return entry;
    }
};

TEST_F(RegistryWatcherTest, AToolRunIsAdoptedTailedAndFinished) {
    auto web = save(command("Web", "npm start"));
    auto entry = restoredEntry(web);
    entry->appendStatusLine("📋 Restored from previous session (stopped)");
    SleepingChild child;
    auto row = toolRun(child, web);
    capture(row,
            {{"sys", "▶ Starting: npm start"}, {"out", "listening on //localhost:3000"}, {"err", "warning"}});

    testing::internal::CaptureStderr();
    pass();
    std::string logged = testing::internal::GetCapturedStderr();
    const std::string pid = std::to_string(child.pid());
    EXPECT_EQ(entry->status(), ProcessStatus::running());
    EXPECT_EQ(entry->externalInstanceId(), row.instanceId);
    EXPECT_EQ(entry->externalLeafPid, child.pid());
    EXPECT_EQ(entry->externalPgid, child.pid());
    EXPECT_TRUE(entry->hasStartedThisSession());
    EXPECT_EQ(entry->outputGeneration(), 1);
    EXPECT_EQ(
        bufferTexts(*entry),
        (std::vector<std::string>{"▶ Running from the command line (pid " + pid + ")",
                                  "▶ Starting: npm start", "listening on http://localhost:3000", "warning"}));
    EXPECT_TRUE(entry->outputBuffer()[3].isError);
    EXPECT_EQ(entry->detectedURLs().size(), 1u);
    EXPECT_EQ(entry->externalOutputCursor.seq, std::optional<int64_t>(3));
    EXPECT_EQ(logged, "▶️ Runtime registry: adopted CLI run of 'Web' (pid " + pid + ")\n");

    // New lines arrive between passes; a pass without new lines adds nothing.
    capture(row, {{"out", "GET /"}, {"out", "GET /about"}});
    pass();
    pass();
    EXPECT_EQ(after(bufferTexts(*entry), "warning"), (std::vector<std::string>{"GET /", "GET /about"}));

    // A drop notice stored last, then rewritten in its place with the newer total while the loss goes
    // on: the entry shows the newer total too, and each notice once.
    const int64_t noticeSeq = store->nextSeq(row.instanceId);
    capture(row, {{"sys", OutputWriter::dropNoticeText(5)}});
    pass();
    const std::vector<OutputLineRecord> rewritten{
        {row.instanceId, noticeSeq, platform::now(), "sys", OutputWriter::dropNoticeText(9)},
        {row.instanceId, noticeSeq + 10, platform::now(), "out", "GET /again"}};
    store->appendLines(rewritten, row.instanceId);
    pass();
    pass();
    EXPECT_EQ(after(bufferTexts(*entry), "GET /about"),
              (std::vector<std::string>{OutputWriter::dropNoticeText(5), OutputWriter::dropNoticeText(9),
                                        "GET /again"}));

    // The run ends with exit code 1: its last lines, then the crash.
    capture(row, {{"out", "fatal"}});
    store->finishRun(row.instanceId, 1);
    registry->deleteInstance(row.instanceId);
    child.kill();
    pass();
    EXPECT_EQ(entry->status(), ProcessStatus::crashed(1));
    EXPECT_EQ(after(bufferTexts(*entry), "GET /again"),
              (std::vector<std::string>{"fatal", "✖ Process exited with code 1"}));
    EXPECT_EQ(entry->externalInstanceId(), std::nullopt);
    EXPECT_FALSE(entry->hasRegistryRow);
    EXPECT_TRUE(entry->endedAt());
}

TEST_F(RegistryWatcherTest, EndedRunsAreStoppedForTheirUsualCodesOrWithoutCapture) {
    struct Case {
        std::optional<int32_t> exitCode;
        bool captured;
        std::string line;
        ProcessStatus status;
    } cases[] = {
        {143, true, "✓ Process stopped (exit code 143)", ProcessStatus::stopped()},
        {0, true, "✓ Process stopped (exit code 0)", ProcessStatus::stopped()},
        {std::nullopt, false, "✓ Process stopped", ProcessStatus::stopped()},
        {2, true, "✖ Process exited with code 2", ProcessStatus::crashed(2)},
    };
    for (const auto& c : cases) {
        auto web = save(command("Web", "x"));
        auto entry = restoredEntry(web);
        SleepingChild child;
        auto row = toolRun(child, web, 0, c.captured);
        pass();
        ASSERT_EQ(entry->externalInstanceId(), row.instanceId);
        if (c.exitCode) store->finishRun(row.instanceId, *c.exitCode);
        child.kill(); // the row is pruned as dead on the next read
        pass();
        EXPECT_EQ(bufferTexts(*entry).back(), c.line);
        EXPECT_EQ(entry->status(), c.status);
    }
}

TEST_F(RegistryWatcherTest, OnlyTheFirstEntryThatHasNotRunTakesTheEarliestRun) {
    auto web = save(command("Web", sleeper));
    auto first = restoredEntry(web);
    auto second = restoredEntry(web);
    SleepingChild older, newer;
    auto earliest = toolRun(older, web, 10);
    toolRun(newer, web, 0);
    pass();
    EXPECT_EQ(first->externalInstanceId(), earliest.instanceId);
    EXPECT_EQ(second->externalInstanceId(), std::nullopt);

    // The first run ends while the other lives: the entry takes the other one without a finish line.
    registry->deleteInstance(earliest.instanceId);
    pass();
    ASSERT_TRUE(first->externalInstanceId());
    EXPECT_NE(first->externalInstanceId(), earliest.instanceId);
    EXPECT_FALSE(contains(bufferTexts(*first), "✓ Process stopped"));
    EXPECT_EQ(state->runningProcesses().size(), 2u);
}

TEST_F(RegistryWatcherTest, AnEntryThatRanHereIsNotAdoptedIntoAndGetsNoTwin) {
    auto web = save(command("Web", "echo ran"));
    auto entry = restoredEntry(web);
    manager->restart(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    SleepingChild child;
    toolRun(child, web);
    pass();
    EXPECT_EQ(entry->externalInstanceId(), std::nullopt);
    EXPECT_EQ(state->runningProcesses().size(), 1u);
}

TEST_F(RegistryWatcherTest, ARunOfACommandWithoutAnEntryGetsANewOneAtTheEnd) {
    auto web = save(command("Web", "x"));
    auto api = save(command("API", "y"));
    auto existing = restoredEntry(api);
    state->setSelectedProcessId(existing->id());
    SleepingChild child, adHocChild, unknownChild;
    auto row = toolRun(child, web);
    toolRun(adHocChild, std::nullopt);
    toolRun(unknownChild, command("Unknown", "z")); // a command the catalogue does not hold
    pass();
    ASSERT_EQ(state->runningProcesses().size(), 2u);
    auto added = state->runningProcesses()[1];
    EXPECT_EQ(added->displayName(), "Web");
    EXPECT_EQ(added->externalInstanceId(), row.instanceId);
    EXPECT_EQ(added->outputBuffer().capacity(), 100000);
    EXPECT_EQ(state->sidebarItemOrder().back(), added->id());
    EXPECT_EQ(state->selectedProcessId(), existing->id()); // a selection is kept
    EXPECT_EQ(storedSidebar().processes.size(), 2u);
}

TEST_F(RegistryWatcherTest, ANewRunIsSelectedWhenNothingWas) {
    auto web = save(command("Web", "x"));
    SleepingChild child;
    toolRun(child, web);
    pass();
    ASSERT_EQ(state->runningProcesses().size(), 1u);
    EXPECT_EQ(state->selectedProcessId(), state->runningProcesses()[0]->id());
}

TEST_F(RegistryWatcherTest, AFailedReadOfTheRegistryFinishesNothing) {
    auto web = save(command("Web", "x"));
    auto entry = restoredEntry(web);
    SleepingChild child;
    auto row = toolRun(child, web);
    pass();
    ASSERT_EQ(entry->externalInstanceId(), row.instanceId);

    registry->dbQueue().write(
        [](db::Connection& c) { c.execute("ALTER TABLE runtime_instances RENAME TO hidden"); });
    capture(row, {{"out", "still here"}});
    pass();
    EXPECT_EQ(entry->externalInstanceId(), row.instanceId);
    EXPECT_EQ(entry->status(), ProcessStatus::running());
    EXPECT_EQ(entry->outputGeneration(), 1); // not adopted anew
    EXPECT_EQ(bufferTexts(*entry).back(), "still here");

    registry->dbQueue().write(
        [](db::Connection& c) { c.execute("ALTER TABLE hidden RENAME TO runtime_instances"); });
    pass();
    EXPECT_EQ(entry->externalInstanceId(), row.instanceId);
    EXPECT_EQ(entry->outputGeneration(), 1);
}

TEST_F(RegistryWatcherTest, AToolRunBetweenRestartsShowsRestarting) {
    auto web = save(command("Web", "x"));
    auto entry = restoredEntry(web);
    SleepingChild child;
    auto row = toolRun(child, web);
    // The tool's supervisor stands in as manager (this test process, holding the run's marker), its
    // child gone for now.
    platform::RunManagerMarker marker(row.runToken);
    row.managerPid = getpid();
    row.managerStartTvsec = platform::processStartTime(getpid()).value();
    registry->saveInstance(row);
    pass();
    child.kill();
    pass();
    EXPECT_EQ(entry->status(), ProcessStatus::restarting(0));

    SleepingChild next;
    row.leafPid = next.pid();
    row.pgid = next.pid();
    row.startTvsec = next.startTime();
    registry->saveInstance(row);
    pass();
    EXPECT_EQ(entry->status(), ProcessStatus::running());
    EXPECT_EQ(entry->externalLeafPid, next.pid());
    registry->deleteInstance(row.instanceId);
}

TEST_F(RegistryWatcherTest, TheToolsStopRequestStopsARunningAppRun) {
    auto web = save(command("Web", sleeper));
    auto entry = restoredEntry(web);
    ASSERT_TRUE(launch(entry));
    ASSERT_TRUE(waitFor([&] { return registry->instance(entry->id().toString()).has_value(); }));
    registry->requestStop({*registry->instance(entry->id().toString())});

    pass();
    EXPECT_TRUE(manager->pendingStopIds().count(entry->id().toString()));
    EXPECT_TRUE(contains(bufferTexts(*entry), "⏹ Sending SIGTERM (graceful stop)..."));
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    manager->executor().waitForIdle(); // the row goes with the run
    pass();
    EXPECT_TRUE(manager->pendingStopIds().empty());
    const auto texts = bufferTexts(*entry);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "⏹ Sending SIGTERM (graceful stop)..."), 1);
}

TEST_F(RegistryWatcherTest, TheToolsStopRequestCancelsACountdown) {
    auto web = save(command("Web", "exit 3"));
    auto entry = restoredEntry(web);
    manager->restart(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::crashed));
    ASSERT_TRUE(manager->scheduleAutoRestart(entry, 60));
    manager->executor().waitForIdle(); // the row of the ended launch is gone; the countdown keeps one
    RuntimeInstance row;
    row.instanceId = entry->id().toString();
    row.commandId = web.id.toString();
    row.displayName = "Web";
    row.managerPid = getpid();
    row.managerStartTvsec = platform::processStartTime(getpid()).value();
    row.source = "app";
    row.startedAt = platform::now();
    row.stopRequested = true;
    registry->saveInstance(row);
    entry->hasRegistryRow = true;

    pass();
    auto texts = bufferTexts(*entry);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "⏹ Auto-restart cancelled");
    EXPECT_EQ(texts.back(), "⏹ Auto-restart cancelled (stopped by Runyard CLI)");
    EXPECT_EQ(entry->status(), ProcessStatus::crashed(1));
    EXPECT_FALSE(manager->hasRestartTask(entry->id()));
    EXPECT_FALSE(entry->hasRegistryRow);
    manager->executor().waitForIdle();
    EXPECT_FALSE(registry->instance(entry->id().toString()));
    auto run = store->run(entry->id().toString());
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->endedAt);
}

TEST_F(RegistryWatcherTest, StoppingAnAdoptedRunFromTheAppEndsItThroughTheLadder) {
    auto web = save(command("Web", "x"));
    auto entry = restoredEntry(web);
    SleepingChild child, sibling;
    auto row = toolRun(child, web, 5);
    auto other = toolRun(sibling, web, 0); // another run of the command: flagged, so never restarted
    pass();
    ASSERT_EQ(entry->externalInstanceId(), row.instanceId);

    manager->stop(entry);
    EXPECT_EQ(bufferTexts(*entry).back(), "⏹ Stopping (SIGINT → SIGTERM → SIGKILL)...");
    ASSERT_TRUE(waitFor([&] { return child.reapIfEnded(); }));
    ASSERT_TRUE(waitFor([&] { return registry->instance(other.instanceId)->stopRequested; }));
    EXPECT_FALSE(sibling.reapIfEnded()); // only the adopted run is signalled
    sibling.kill();
    ASSERT_TRUE(waitFor([&] {
        pass();
        return entry->status().is(Kind::stopped);
    }));
    EXPECT_EQ(bufferTexts(*entry).back(), "✓ Process stopped");
    EXPECT_TRUE(manager->stopRequestedFor().empty());
}

TEST_F(RegistryWatcherTest, AStopRequestOnARunWhoseProcessesAreGoneSignalsNothing) {
    auto web = save(command("Web", "x"));
    auto entry = restoredEntry(web);
    SleepingChild child;
    auto row = toolRun(child, web);
    pass();
    child.kill();
    manager->forceStop(entry);
    EXPECT_EQ(bufferTexts(*entry).back(), "⏹ Force stopping (SIGKILL)...");
    ASSERT_TRUE(waitFor([&] {
        pass();
        return entry->status().is(Kind::stopped);
    }));
    EXPECT_FALSE(registry->instance(row.instanceId)); // pruned as dead
}

TEST_F(RegistryWatcherTest, RestartingAnAdoptedRunStopsItThenRunsTheCommandHere) {
    auto web = save(command("Web", sleeper));
    auto entry = restoredEntry(web);
    SleepingChild child;
    auto row = toolRun(child, web);
    capture(row, {{"out", "see http://localhost:3000"}});
    pass();
    ASSERT_EQ(entry->detectedURLs().size(), 1u);

    manager->restartRunning(entry);
    EXPECT_EQ(after(bufferTexts(*entry), "see http://localhost:3000"),
              (std::vector<std::string>{"", "🔄 Restarting (stopping the command-line run first)..."}));
    ASSERT_TRUE(waitFor([&] { return contains(bufferTexts(*entry), "up"); }));
    EXPECT_TRUE(child.reapIfEnded());
    auto texts = after(bufferTexts(*entry), "🔄 Restarting (stopping the command-line run first)...");
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[1], "🔄 Restarting... (restart #1)");
    EXPECT_EQ(texts[2], "▶ Starting: echo up; sleep 30");
    EXPECT_EQ(entry->externalInstanceId(), std::nullopt);
    EXPECT_TRUE(entry->detectedURLs().empty());
    EXPECT_EQ(entry->restartCount(), 1);

    pass(); // the old run's row is dead and gone; the entry keeps its own child
    EXPECT_TRUE(entry->status().is(Kind::running));
    EXPECT_EQ(entry->externalInstanceId(), std::nullopt);
    manager->stop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
}

TEST_F(RegistryWatcherTest, EveryStopLadderRunsOnAThreadOfItsOwn) {
    // Three tool runs that note SIGINT and ignore SIGTERM: each ladder waits 10 s before SIGKILL. More
    // ladders than processor cores still all send their SIGINT before any of them gets that far.
    std::vector<std::unique_ptr<SleepingChild>> children;
    std::vector<RunningProcessPtr> entries;
    std::vector<std::filesystem::path> notes;
    for (int i = 0; i < 3; ++i) {
        auto config = save(command("Stubborn " + std::to_string(i), "x"));
        entries.push_back(restoredEntry(config));
        notes.push_back(env.root() / ("interrupted-" + std::to_string(i)));
        children.push_back(std::make_unique<SleepingChild>(
            "trap 'echo > " + notes.back().string() + "' INT; trap '' TERM; while :; do sleep 0.1; done"));
        toolRun(*children.back(), config);
    }
    pass();
    for (const auto& entry : entries)
        ASSERT_TRUE(entry->externalInstanceId());
    for (const auto& entry : entries)
        manager->stop(entry);
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(notes.begin(), notes.end(),
                           [](const auto& note) { return std::filesystem::exists(note); });
    }));
    for (auto& child : children)
        EXPECT_FALSE(child->reapIfEnded()); // no ladder has reached SIGKILL yet
    // The watcher is not held up by the ladders either.
    pass();
    for (auto& child : children)
        ASSERT_TRUE(waitFor([&] { return child->reapIfEnded(); }, 60000));
    ASSERT_TRUE(waitFor([&] {
        pass();
        return std::all_of(entries.begin(), entries.end(),
                           [](const auto& e) { return e->status().is(Kind::stopped); });
    }));
}

TEST_F(RegistryWatcherTest, ThisSessionsOwnRunsAreNoOrphans) {
    auto web = save(command("Web", sleeper));
    auto entry = restoredEntry(web);
    ASSERT_TRUE(launch(entry));
    ASSERT_TRUE(waitFor([&] { return registry->instance(entry->id().toString()).has_value(); }));
    manager->detectOrphanedRuns();
    manager->executor().waitForIdle();
    ASSERT_TRUE(waitPastDeferredSteps(0)); // the hand-back to this thread has run
    EXPECT_TRUE(state->recoveredOrphans().empty());
    manager->stop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
}

// The app's rows prove themselves to the tool as the tool's do: a run whose command cleared its
// environment is the app's child, and a run counting down to its restart has the app's marker; once the
// app lets a row go, it proves nothing.
TEST_F(RegistryWatcherTest, TheAppsOwnRowsProveThemselvesWhileItKeepsThem) {
    auto cleared = save(command("Cleared", "echo up; exec env -i sleep 30"));
    auto entry = restoredEntry(cleared);
    ASSERT_TRUE(launch(entry));
    const std::string id = entry->id().toString();
    auto livenessOfRow = [&] {
        std::vector<InstanceLiveness> states;
        const auto rows = registry->liveInstances(&states);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].instanceId == id) return std::optional<InstanceLiveness>(states[i]);
        return std::optional<InstanceLiveness>();
    };
    ASSERT_TRUE(waitFor([&] {
        auto row = registry->instance(id);
        return row && platform::commandLineOf(row->leafPid).rfind("sleep", 0) == 0;
    }));
    EXPECT_EQ(livenessOfRow(), InstanceLiveness::leafAlive);
    manager->stop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));

    auto crashing = command("Crashing", "exit 3");
    crashing.autoRestart = true;
    crashing.restartDelaySeconds = 60;
    save(crashing);
    auto countdown = restoredEntry(crashing);
    manager->restart(countdown);
    ASSERT_TRUE(waitForStatus(countdown, Kind::restarting));
    manager->executor().waitForIdle();
    const std::string countdownId = countdown->id().toString();
    const auto row = registry->instance(countdownId);
    ASSERT_TRUE(row);
    std::vector<InstanceLiveness> states;
    const auto listed = registry->liveInstances(&states);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].instanceId, countdownId);
    EXPECT_EQ(states, std::vector<InstanceLiveness>{InstanceLiveness::managerAlive});
    manager->cancelAutoRestart(countdown);
    manager->deleteRegistryRow(*countdown);
    manager->executor().waitForIdle();
    EXPECT_EQ(row->liveness(), InstanceLiveness::dead); // the marker went with the row
}

TEST_F(RegistryWatcherTest, ABackgroundLoopStartsOnceAndRunsPasses) {
    auto web = save(command("Web", "x"));
    auto entry = restoredEntry(web);
    manager->startBackgroundTasks();
    manager->startBackgroundTasks();
    EXPECT_EQ(manager->findChildren<RegistryWatcher*>().size(), 1);
    EXPECT_TRUE(registryWatcher(*manager).isLooping());
    SleepingChild child;
    toolRun(child, web);
    ASSERT_TRUE(waitFor([&] { return entry->externalInstanceId().has_value(); }));
    // The memory statistics come round too: the adopted run is measured from its command.
    ASSERT_TRUE(waitFor([&] { return entry->memoryUsageBytes() > 0; }));
}

TEST_F(RegistryWatcherTest, MemoryIsMeasuredForActiveEntriesOnly) {
    auto web = save(command("Web", sleeper));
    auto entry = restoredEntry(web);
    auto idle = restoredEntry(save(command("Idle", "x")));
    ASSERT_TRUE(launch(entry));
    manager->updateMemoryStats();
    const auto measured = entry->memoryUsageBytes();
    EXPECT_GT(measured, 0u);
    EXPECT_EQ(idle->memoryUsageBytes(), 0u);
    manager->stop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    manager->updateMemoryStats();
    EXPECT_EQ(entry->memoryUsageBytes(), measured); // kept, but no longer counted
    EXPECT_EQ(state->totalMemoryUsage(), 0u);
}

TEST_F(RegistryWatcherTest, AnUnreadableRowIsNamedOnceAndTheGoodRowStillAdopted) {
    auto web = save(command("Web", "npm start"));
    auto entry = restoredEntry(web);
    SleepingChild child;
    auto bad = toolRun(child, web, 60, false); // the earlier run: it would be the one adopted
    registry->dbQueue().write([&](db::Connection& c) {
        c.run("UPDATE runtime_instances SET started_at = 'yesterday' WHERE instance_id = ?", bad.instanceId);
    });
    auto good = toolRun(child, web);

    testing::internal::CaptureStderr();
    pass();
    pass();
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(entry->externalInstanceId(), good.instanceId);
    EXPECT_EQ(entry->status(), ProcessStatus::running());
    const std::string warning = "⚠️ Runtime registry: skipping unreadable row " + bad.instanceId;
    ASSERT_NE(logged.find(warning), std::string::npos) << logged;
    EXPECT_EQ(logged.find(warning, logged.find(warning) + 1), std::string::npos) << logged;
}

TEST_F(RegistryWatcherTest, ARowTheAppCouldNotRemoveGoesOnceTheRegistryTakesWritesAgain) {
    auto config = save(command("sleeper", "exec sleep 30"));
    auto entry = manager->start(config);
    ASSERT_TRUE(waitForProgram(*entry, "sleep"));
    ASSERT_TRUE(waitFor([&] { return registry->instance(entry->id().toString()).has_value(); }));
    // Deletes fail (as on a full disk) while reads still work.
    registry->dbQueue().writeWithoutTransaction([](db::Connection& c) {
        c.execute("CREATE TRIGGER refuse_delete BEFORE DELETE ON runtime_instances "
                  "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    });
    manager->stop(entry);
    ASSERT_TRUE(waitForStatus(entry, Kind::stopped));
    manager->executor().waitForIdle();
    ASSERT_TRUE(registry->instance(entry->id().toString()).has_value());

    registry->dbQueue().writeWithoutTransaction(
        [](db::Connection& c) { c.execute("DROP TRIGGER refuse_delete"); });
    pass();
    manager->executor().waitForIdle();
    EXPECT_FALSE(registry->instance(entry->id().toString()).has_value());
}

TEST_F(RegistryWatcherTest, RowsForgedOnStrangersAreNotAdoptedThroughLeftoversAndNeverSignalled) {
    auto web = save(command("Web", "x"));
    auto api = save(command("Api", "x"));
    auto webEntry = restoredEntry(web);
    auto apiEntry = restoredEntry(api);

    // A session whose leader died while its member runs on, named by a stale row whose ids were reused:
    // leaf, group and manager the session's id, an older start time.
    SleepingChild leaderGone("sleep 3451 & exit");
    const pid_t sid = leaderGone.pid();
    const int64_t leaderStart = leaderGone.startTime();
    ASSERT_TRUE(waitFor([&] { return leaderGone.reapIfEnded(); }));
    const auto members = platform::sessionMembers(sid, 0);
    ASSERT_EQ(members.size(), 1u);
    std::shared_ptr<void> endMember(nullptr, [member = members[0]](void*) { ::kill(member, SIGKILL); });
    RuntimeInstance stale;
    stale.instanceId = Uuid::random().toString();
    stale.commandId = web.id.toString();
    stale.displayName = "Web";
    stale.leafPid = stale.pgid = stale.managerPid = sid;
    stale.source = "cli";
    stale.startedAt = platform::now();
    stale.startTvsec = stale.managerStartTvsec = leaderStart - 100;
    registry->saveInstance(stale);

    // A live stranger that notes every signal it can catch, named exactly (id and start time, as leaf and
    // as manager) by rows that it does not prove: without a token, with a token nobody carries, and one
    // written before the boot, each of a command that has an entry and of one that has none.
    const auto note = env.root() / "signalled";
    SleepingChild stranger("trap 'echo > " + note.string() + "' INT TERM HUP; while :; do sleep 0.1; done");
    const auto boot = platform::Timestamp(std::chrono::seconds(platform::bootTimeSeconds().value_or(0)));
    auto unlisted = save(command("Unlisted", "x"));
    std::vector<RuntimeInstance> exact;
    for (const auto* config : {&api, &unlisted})
        for (const auto& [token, startedAt] : {std::pair{std::string(), platform::now()},
                                               std::pair{platform::newRunToken(), platform::now()},
                                               std::pair{platform::newRunToken(), boot - std::chrono::hours(30)}}) {
            RuntimeInstance row = toolRun(stranger, *config, 0, false);
            row.runToken = token;
            row.startedAt = startedAt;
            row.managerPid = stranger.pid();
            row.managerStartTvsec = stranger.startTime();
            registry->saveInstance(row);
            exact.push_back(row);
        }

    pass();
    EXPECT_FALSE(webEntry->externalInstanceId());
    EXPECT_EQ(webEntry->status(), ProcessStatus::stopped());
    EXPECT_FALSE(registry->instance(stale.instanceId)); // pruned: nothing of that run is left
    EXPECT_FALSE(apiEntry->externalInstanceId());
    EXPECT_EQ(apiEntry->status(), ProcessStatus::stopped());
    EXPECT_EQ(state->runningProcesses().size(), 2u); // no entry for the command that has none
    for (const auto& row : exact)
        EXPECT_FALSE(registry->instance(row.instanceId)) << row.startedAt.time_since_epoch().count();

    EXPECT_FALSE(std::filesystem::exists(note));
    EXPECT_FALSE(stranger.reapIfEnded());
    EXPECT_TRUE(platform::processExists(members[0]));
}

} // namespace
} // namespace runyard::test
