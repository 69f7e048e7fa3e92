/*
 * Checks when AppState signals a change, how it names and orders its entries, and what it writes
 * to the catalogue. Entries are created directly and given a status by hand, so no command has to
 * run. Changes show in memory before the catalogue write is done, which is why the cases call
 * waitForCatalogueWrites before they read storage back. Two cases build an AppState of their own:
 * one to see the process manager created on demand, the other to work without a database.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/engine_supervision/EngineTestSupport.h"

namespace runyard::test {
namespace {

using AppStateTest = EngineTest;

TEST_F(AppStateTest, AssignmentsSignalOnlyOnChangeExceptTheAlert) {
    QSignalSpy selection(state.get(), &AppState::selectedProcessIdChanged);
    const auto id = platform::Uuid::random();
    state->setSelectedProcessId(id);
    state->setSelectedProcessId(id);
    EXPECT_EQ(selection.count(), 1);

    QSignalSpy commands(state.get(), &AppState::savedCommandsChanged);
    auto list = std::vector<CommandConfig>{command("web", "npm start")};
    // Lists compare by value, so assigning an equal one a second time sends no signal.
    state->setSavedCommands(list);
    state->setSavedCommands(list);
    EXPECT_EQ(commands.count(), 1);

    QSignalSpy alert(state.get(), &AppState::alertErrorChanged);
    // An equal error signals again, so a failure that happens twice is announced twice.
    state->setAlertError(AppError::databaseError("x"));
    state->setAlertError(AppError::databaseError("x"));
    EXPECT_EQ(alert.count(), 2);

    // Entries compare by identifier: other objects with the same ids in the same order are no change.
    auto entry = RunningProcess::createAdHoc("a", workDir, 10);
    state->setRunningProcesses({entry});
    // The spy starts after the first assignment and therefore counts only what follows.
    QSignalSpy processes(state.get(), &AppState::runningProcessesChanged);
    RunningProcess::Settings same;
    same.id = entry->id();
    same.name = "other";
    state->setRunningProcesses({RunningProcess::create(same)});
    EXPECT_EQ(processes.count(), 0);
    // Unlike the setter, this signals even when the callback changes nothing, because it does not
    // compare before and after.
    state->modifyRunningProcesses([](auto&) {});
    EXPECT_EQ(processes.count(), 1);
}

TEST_F(AppStateTest, TheProcessManagerIsCreatedOnceOnFirstUse) {
    // A state of its own, so that the first use happens while the spy is watching.
    AppState fresh(state->catalogueDatabase(), settings.get());
    QSignalSpy spy(&fresh, &AppState::processManagerChanged);
    ProcessManager& first = fresh.processManager();
    EXPECT_EQ(&first, &fresh.processManager());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(first.host(), &fresh);
}

TEST_F(AppStateTest, UniqueDisplayNamesCountFromTwo) {
    auto web = command("web", "x");
    EXPECT_EQ(state->uniqueDisplayName(web), "web");
    state->appendProcess(RunningProcess::createFromCommand(web, std::string("web (2)"), 10));
    // Only "web (2)" is taken so far, so the plain name is still free. Once "web" is taken too,
    // the count starts at 2, finds that in use and settles on "web (3)".
    EXPECT_EQ(state->uniqueDisplayName(web), "web");
    state->appendProcess(RunningProcess::createFromCommand(web, std::nullopt, 10));
    EXPECT_EQ(state->uniqueDisplayName(web), "web (3)");
}

TEST_F(AppStateTest, AppendingPersistsTheSidebarWithoutAdHocEntries) {
    auto web = save(command("web", "npm start"));
    auto saved = RunningProcess::createFromCommand(web, std::nullopt, 10);
    auto adHocEntry = RunningProcess::createAdHoc("ls", workDir, 10);
    state->appendProcess(saved);
    state->appendProcess(adHocEntry);
    // Appending also selects the new entry. The ad hoc entry has a place in the order in memory,
    // though only the saved one is stored.
    EXPECT_EQ(state->selectedProcessId(), adHocEntry->id());
    EXPECT_EQ(state->sidebarItemOrder(), (std::vector<platform::Uuid>{saved->id(), adHocEntry->id()}));
    state->waitForCatalogueWrites();
    auto stored = state->catalogueDatabase()->read(
        [](db::Connection& c) { return CatalogueDatabase::fetchSidebarItems(c); });
    ASSERT_EQ(stored.processes.size(), 1u);
    EXPECT_EQ(stored.processes[0].id, saved->id());
    EXPECT_EQ(stored.processes[0].commandConfigId, web.id);
}

TEST_F(AppStateTest, RecordsAdHocHistoryAndLastRunTimes) {
    state->recordAdHocHistory("ls -la", workDir);
    // The pauses keep the records apart in time, so the newest-first order does not depend on a
    // tie.
    QTest::qWait(5);
    state->recordAdHocHistory("pwd", workDir);
    QTest::qWait(5);
    state->recordAdHocHistory("ls -la", workDir);
    // Three records give two entries: the repeated "ls -la" moves to the front instead of being
    // added again. The same is expected after the write has finished.
    ASSERT_EQ(state->adHocHistory().size(), 2u); // at once
    EXPECT_EQ(state->adHocHistory()[0].command, "ls -la");
    state->waitForCatalogueWrites();
    ASSERT_EQ(state->adHocHistory().size(), 2u);
    EXPECT_EQ(state->adHocHistory()[0].command, "ls -la");
    auto stored =
        state->catalogueDatabase()->read([](db::Connection& c) { return AdHocHistoryEntry::fetchRecent(c); });
    EXPECT_EQ(stored.size(), 2u);

    auto web = save(command("web", "npm start"));
    state->updateLastRunTime(web);
    EXPECT_TRUE(state->savedCommands()[0].lastRunAt.has_value());
    state->waitForCatalogueWrites();
    auto commands =
        state->catalogueDatabase()->read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    EXPECT_TRUE(commands[0].lastRunAt.has_value());
}

TEST_F(AppStateTest, WithoutACatalogueHistoryReportsAndLayoutStaysInMemory) {
    // The null database makes the history write fail. That failure is printed and leaves the
    // history empty, while the appended entry is still kept in memory.
    AppState detached(std::make_shared<CatalogueDatabase>(StorageLocation::local(), nullptr), settings.get());
    testing::internal::CaptureStdout();
    detached.recordAdHocHistory("ls", workDir);
    detached.appendProcess(RunningProcess::createAdHoc("ls", workDir, 10));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to record ad-hoc history: "), std::string::npos);
    EXPECT_TRUE(detached.adHocHistory().empty());
    EXPECT_EQ(detached.runningProcesses().size(), 1u);
}

TEST_F(AppStateTest, RecordsRecoveredOrphansAndTotalsActiveMemory) {
    RuntimeInstance a, b;
    a.displayName = "web";
    b.displayName = "api";
    testing::internal::CaptureStdout();
    // An empty list must print nothing, since the output is compared as a whole with the single
    // line for the second call.
    state->recordRecoveredOrphans({});
    state->recordRecoveredOrphans({a, b});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        out,
        "⚠️ Runtime registry: 2 orphaned app process(es) survived a prior session and are still running: "
        "web, api\n");
    EXPECT_EQ(state->recoveredOrphans(), (std::vector<std::string>{"web", "api"}));

    auto running = RunningProcess::createAdHoc("a", workDir, 10);
    auto ended = RunningProcess::createAdHoc("b", workDir, 10);
    // Only the running entry counts: the total is 1000, not 1500, and the crashed entry is missing
    // from the quit message as well.
    running->setStatus(ProcessStatus::running());
    running->setMemoryUsageBytes(1000);
    ended->setStatus(ProcessStatus::crashed(1));
    ended->setMemoryUsageBytes(500);
    state->setRunningProcesses({running, ended});
    EXPECT_EQ(state->totalMemoryUsage(), 1000u);
    EXPECT_EQ(state->quitConfirmationMessage(),
              QString("1 command(s) are still running: a. Quitting will terminate these processes."));
}

} // namespace
} // namespace runyard::test
