// Start-up load and restore of the previous session's sidebar, its failures, the orphan report, and the
// second load after a restore of the catalogue.
#include "tests/engine_state/AppStateSupport.h"

namespace runyard::test {
namespace {

using Kind = ProcessStatus::Kind;
using platform::Uuid;

// Writes commands, sidebar rows or registry rows straight into storage, then loads them through
// AppState and compares the sidebar, the selection and the printed messages. Loading reads the
// saved commands first, then turns stored rows into stopped entries, and reports processes left
// from an earlier session later, from a background search. Further tests cover a load that fails,
// a missing catalogue, a restore from another file while an entry is running, and the
// application's own start, where loading waits for the event loop. Output is captured around the
// load because several outcomes show only as a printed line, or as none.
class LoadingTest : public AppStateTestBase {};

TEST_F(LoadingTest, RestoresThePreviousSidebarAsStoppedEntries) {
    settings->setOutputBufferSize(500);
    auto api = storedCommand("API", "npm run api", 0);
    auto worker = storedCommand("Worker", "npm run worker", 1);
    auto servers = separatorRow("Servers");
    // The restored name is built from the command's present name plus the copy number of the
    // stored one, so "Web (2)" comes back as "API (2)".
    auto copy = savedRow(api, "Web (2)"); // stored under an earlier name, with its copy number
    auto first = savedRow(api, "API");
    // command() only builds the configuration and nothing saves it, so this row points at a
    // command the catalogue does not have and is skipped.
    auto gone = savedRow(command("Gone", "x"), "Gone"); // its command was deleted meanwhile
    auto adHoc = adHocRow("npm test", "~/a");
    // An ad-hoc row with no directory is skipped as well, unlike the one before it.
    auto adHocWithoutDirectory = adHocRow("make", std::nullopt);
    // The number is not at the end of this name, so it does not count as a copy number and the
    // entry is plainly "Worker".
    auto odd = savedRow(worker, "Web (2) x");
    storeSidebar({copy, first, gone, adHoc, adHocWithoutDirectory, odd}, {servers},
                 {servers.id, copy.id, first.id, gone.id, adHoc.id, adHocWithoutDirectory.id, odd.id});

    state->loadData();

    EXPECT_EQ(state->savedCommands(), (std::vector<CommandConfig>{api, worker}));
    EXPECT_EQ(entryNames(), (std::vector<std::string>{"API (2)", "API", "npm test", "Worker"}));
    // Seven ids were stored and five resolve: the separator and four entries. The rows for the
    // deleted command and the ad-hoc command without a directory are the two that do not.
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"#Servers", "API (2)", "API", "npm test", "Worker"}));
    // The order keeps the ids of skipped rows; they resolve to nothing.
    EXPECT_EQ(state->sidebarItemOrder().size(), 7u);
    EXPECT_EQ(state->selectedProcessId(), copy.id); // the first process, not the separator

    for (const auto& entry : state->runningProcesses()) {
        EXPECT_EQ(entry->status(), ProcessStatus::stopped());
        // The capacity is 100000 even though the setting was given 500 above.
        EXPECT_EQ(entry->outputBuffer().capacity(), 100000);
        // The one append is the notice that the entry was restored; no output of the earlier run
        // comes back here.
        EXPECT_EQ(entry->outputAppendCount(), 1);
        EXPECT_FALSE(entry->hasStartedThisSession());
    }
    const auto& entries = state->runningProcesses();
    EXPECT_EQ(entries[0]->id(), copy.id);
    // The original name is the command's own, without the copy number that the display name
    // carries.
    EXPECT_EQ(entries[0]->originalName(), "API");
    EXPECT_EQ(entries[0]->commandConfigId(), api.id);
    EXPECT_EQ(entries[0]->commandText(), "npm run api");
    EXPECT_EQ(bufferTexts(*entries[0]),
              std::vector<std::string>{"📋 Restored from previous session (stopped)"});
    EXPECT_TRUE(entries[2]->isAdHoc());
    EXPECT_EQ(entries[2]->workingDirectory(), "~/a");
    EXPECT_EQ(entries[2]->commandConfigId(), std::nullopt);
    EXPECT_EQ(bufferTexts(*entries[2]),
              std::vector<std::string>{"📋 Restored ad-hoc command from previous session (stopped)"});
}

// A restored entry starts as its command does when run from the catalogue: every setting of the run
// comes from the saved command, the pre-command too.
TEST_F(LoadingTest, ARestoredEntryKeepsEveryRunSettingOfItsCommand) {
    // Each run setting is given a value here, so that one lost during the restore shows up as a
    // difference from the fresh entry.
    CommandConfig api = command("API", "npm run api");
    api.preCommand = "nvm use 20";
    api.workingDirectory = "~/api";
    api.environmentVariables = {{"PORT", "3000"}};
    api.autoRestart = true;
    api.restartDelaySeconds = 9;
    api.customIconType = "node";
    state->catalogueDatabase()->write([&](db::Connection& c) { api.save(c); });
    auto row = savedRow(api, "API");
    storeSidebar({row}, {}, {row.id});

    state->loadData();

    ASSERT_EQ(state->runningProcesses().size(), 1u);
    const auto& restored = *state->runningProcesses()[0];
    // An entry made directly from the command is the yardstick, so the restore is held to the same
    // result as a normal run.
    const auto fresh = RunningProcess::createFromCommand(api, std::nullopt, 100);
    // Checked against the literal as well, since two entries that both lost the pre-command would
    // still equal each other.
    EXPECT_EQ(restored.preCommand(), std::optional<std::string>("nvm use 20"));
    EXPECT_EQ(restored.preCommand(), fresh->preCommand());
    EXPECT_EQ(restored.commandText(), fresh->commandText());
    EXPECT_EQ(restored.workingDirectory(), fresh->workingDirectory());
    EXPECT_EQ(restored.environmentVariables(), fresh->environmentVariables());
    EXPECT_EQ(restored.autoRestart(), fresh->autoRestart());
    EXPECT_EQ(restored.restartDelaySeconds(), fresh->restartDelaySeconds());
    EXPECT_EQ(restored.customIconType(), fresh->customIconType());
    EXPECT_EQ(restored.commandConfigId(), api.id);
    // The settings come from the command but the identity comes from the stored row; the sidebar
    // order refers to that id.
    EXPECT_EQ(restored.id(), row.id);
}

TEST_F(LoadingTest, AnEmptyCatalogueGivesAnEmptySidebarQuietly) {
    testing::internal::CaptureStdout();
    state->loadData();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(state->runningProcesses().empty());
    EXPECT_TRUE(state->sidebarItems().empty());
    EXPECT_EQ(state->selectedProcessId(), std::nullopt);
    EXPECT_EQ(printed, "");
}

TEST_F(LoadingTest, AnExistingSelectionIsKept) {
    auto api = storedCommand("API", "x");
    auto row = savedRow(api, "API");
    storeSidebar({row}, {}, {row.id});
    // This id belongs to no entry, yet the load keeps it: the first process is selected only when
    // nothing was selected before.
    const auto chosen = Uuid::random();
    state->setSelectedProcessId(chosen);
    state->loadData();
    EXPECT_EQ(state->selectedProcessId(), chosen);
}

TEST_F(LoadingTest, AFailedReadEndsTheLoadWithOneLine) {
    auto api = storedCommand("API", "x");
    auto row = savedRow(api, "API");
    storeSidebar({row}, {}, {row.id});
    // The commands can still be read but the history cannot, so the load fails partway through.
    state->catalogueDatabase()->write([](db::Connection& c) { c.execute("DROP TABLE adhoc_history"); });

    testing::internal::CaptureStdout();
    state->loadData();
    std::string printed = testing::internal::GetCapturedStdout();

    // A search backwards from position 0 can match only at the start, so this checks that the
    // output begins with the message.
    EXPECT_EQ(printed.rfind("Failed to load data: ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    // What was read before the failure stays: the command is listed, while the sidebar, which has
    // a valid row, is not restored.
    EXPECT_EQ(state->savedCommands().size(), 1u);
    EXPECT_TRUE(state->runningProcesses().empty());
}

TEST_F(LoadingTest, ASavedCommandThatCannotBeReadIsLeftOutAndNamedOnce) {
    auto api = storedCommand("API", "x");
    auto row = savedRow(api, "API");
    storeSidebar({row}, {}, {row.id});
    const std::string badId = "not-a-uuid-" + Uuid::random().toString(); // named by no other test
    // Plain SQL is used because the id is not a valid UUID. The row is otherwise complete, so the
    // id alone makes it unreadable.
    state->catalogueDatabase()->write([&](db::Connection& c) {
        c.run("INSERT INTO command_configs (id, name, command, created_at, updated_at) VALUES (?, 'Damaged', 'y', "
              "'2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')",
              badId);
    });

    testing::internal::CaptureStderr();
    state->loadData();
    // Read again (as a reload after an external change does): named no more.
    const auto reread =
        state->catalogueDatabase()->read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    const std::string printed = testing::internal::GetCapturedStderr();

    // The damaged row is left out of the second read too; only its warning is not repeated.
    EXPECT_EQ(reread, std::vector<CommandConfig>{api});

    EXPECT_EQ(state->savedCommands(), std::vector<CommandConfig>{api});
    EXPECT_EQ(entryNames(), std::vector<std::string>{"API"});
    const std::string warning =
        "skipping unreadable saved command 'Damaged' (id " + badId + "): Invalid UUID: " + badId;
    const auto at = printed.find(warning);
    EXPECT_NE(at, std::string::npos) << printed;
    // Searching on from one character past the first match finds any second copy of the warning.
    EXPECT_EQ(printed.find(warning, at + 1), std::string::npos) << printed;
}

TEST_F(LoadingTest, WithoutACatalogueEverythingStaysEmpty) {
    // The catalogue object exists but has no database behind it, and the process manager gets
    // neither registry nor store, so loading has to cope with all three being absent.
    AppState bare(std::make_shared<CatalogueDatabase>(StorageLocation::custom(workDir), nullptr),
                  settings.get());
    bare.setProcessManager(std::make_unique<ProcessManager>(&bare, nullptr, nullptr));
    testing::internal::CaptureStdout();
    bare.loadData();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(bare.savedCommands().empty());
    EXPECT_TRUE(bare.sidebarItems().empty());
}

TEST_F(LoadingTest, RunsOfAnEarlierSessionAreReportedOnceAndLeftAlone) {
    SleepingChild api, worker, stranger;
    // If the boot time is unknown this falls back to the epoch, and the row dated 30 hours earlier
    // still lies before it.
    const auto boot = platform::Timestamp(std::chrono::seconds(platform::bootTimeSeconds().value_or(0)));
    struct Row {
        SleepingChild* child;
        const char* name;
        std::string token;
        platform::Timestamp startedAt;
    };
    // Only the runs that prove themselves by their token are orphans: rows with a live process's ids
    // and start second but a token it does not carry, none, or written before the boot are not.
    for (const Row& shape : {Row{&api, "api", api.token(), platform::now()},
                             Row{&worker, "worker", worker.token(), platform::now()},
                             Row{&stranger, "token nobody carries", platform::newRunToken(), platform::now()},
                             Row{&stranger, "no token", "", platform::now()},
                             Row{&stranger, "before the boot", platform::newRunToken(), boot - std::chrono::hours(30)}}) {
        RuntimeInstance row;
        row.instanceId = Uuid::random().toString();
        row.displayName = shape.name;
        row.leafPid = shape.child->pid();
        row.pgid = shape.child->pid();
        row.managerPid = 999999; // the earlier session, gone
        row.source = "app";
        row.startedAt = shape.startedAt;
        // The process id and start second are those of a live child in all five rows, which leaves
        // the token, or its absence, to decide. Only the rows for api and worker hold the token
        // their child carries.
        row.startTvsec = shape.child->startTime();
        row.runToken = shape.token;
        registry->saveInstance(row);
    }

    testing::internal::CaptureStdout();
    state->loadData();
    // The search runs in the background, so its result is awaited before the captured output is
    // taken.
    ASSERT_TRUE(waitFor([&] { return !state->recoveredOrphans().empty(); }));
    std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(state->recoveredOrphans(), (std::vector<std::string>{"api", "worker"}));
    EXPECT_EQ(printed,
              "⚠️ Runtime registry: 2 orphaned app process(es) survived a prior session and are still "
              "running: api, worker\n");
    // Not having ended shows that the load only reports orphans and does not stop them, and that
    // the stranger was left alone as well.
    EXPECT_FALSE(api.reapIfEnded());
    EXPECT_FALSE(worker.reapIfEnded());
    EXPECT_FALSE(stranger.reapIfEnded());
}

TEST_F(LoadingTest, ARestoredCatalogueIsLoadedAgainBesideTheLiveEntries) {
    auto api = storedCommand("API", sleeper);
    auto row = savedRow(api, "API");
    storeSidebar({row}, {}, {row.id});
    state->loadData();
    ASSERT_EQ(state->runningProcesses().size(), 1u);

    // An export of this very catalogue, with one more command and its row.
    auto extra = storedCommand("Extra", "true", 1);
    auto extraRow = savedRow(extra, "Extra");
    // These rows go into the catalogue behind the state's back, so its own list still holds one
    // command. That is what lets the later wait for two commands prove that the reload took place.
    storeSidebar({row, extraRow}, {}, {row.id, extraRow.id});
    const auto file = env.root() / "export.sqlite";
    state->catalogueDatabase()->exportDatabase(file);

    // This session's own run is in the registry while the catalogue is restored.
    auto live = state->runningProcesses()[0];
    ASSERT_TRUE(launch(live));
    // The run must be registered before the restore, or the orphan search could pass without ever
    // meeting a live process of this session.
    ASSERT_TRUE(waitFor([&] { return registry->liveInstances().size() == 1; }));

    auto before = state->catalogueDatabase();
    testing::internal::CaptureStdout();
    state->restoreDatabase(file);
    state->waitForCatalogueWrites();
    // A successful restore replaces the catalogue object, so a pointer taken before it no longer
    // refers to the one in use.
    EXPECT_NE(state->catalogueDatabase(), before);
    ASSERT_TRUE(waitFor([&] { return state->savedCommands().size() == 2; }));
    // The search for orphans is done and its report handed back.
    manager->executor().waitForIdle();
    ASSERT_TRUE(waitPastDeferredSteps(0));
    std::string printed = testing::internal::GetCapturedStdout();

    // The live entry stays as it is (still running); the stored row with its id is not added twice.
    EXPECT_EQ(entryNames(), (std::vector<std::string>{"API", "Extra"}));
    // The same object must still be there, not a new entry with the same id, because it is the one
    // tied to the running process.
    EXPECT_EQ(state->runningProcesses()[0], live);
    EXPECT_TRUE(live->status().is(Kind::running));
    EXPECT_TRUE(state->recoveredOrphans().empty());
    EXPECT_EQ(printed.find("orphaned"), std::string::npos) << printed;
    manager->stop(live);
    ASSERT_TRUE(waitForStatus(live, Kind::stopped));
}

TEST_F(LoadingTest, ARestoreFromAFileThatIsNoCatalogueChangesNothing) {
    const auto file = writeFile(env.root() / "notes.sqlite", "just text");
    auto before = state->catalogueDatabase();
    // Stays empty unless the callback passes a failure text, so a value here proves both that it
    // was called and that it reported an error.
    std::optional<std::string> handedBack;
    state->restoreDatabase(file, [&](const std::optional<std::string>& failure) { handedBack = failure; });
    state->waitForCatalogueWrites();
    EXPECT_TRUE(handedBack);
    ASSERT_TRUE(state->alertError());
    EXPECT_EQ(state->alertError()->kind(), AppError::Kind::restoreFailed);
    EXPECT_EQ(state->alertError()->errorDescription().left(16), QStringLiteral("Restore Failed: "));
    // The catalogue in use before is still the same object, so a refused file does not cost the
    // user the current one.
    EXPECT_EQ(state->catalogueDatabase(), before);
}

TEST_F(LoadingTest, TheApplicationsStateLoadsOnTheEventLoop) {
    // The settings name the directory where the rows below are stored, so the second state finds
    // them when it opens its own catalogue.
    auto location = StorageLocation::custom((env.root() / "catalogue").string());
    settings->setStorageLocation(location);
    auto api = storedCommand("API", "x");
    auto row = savedRow(api, "API");
    storeSidebar({row}, {}, {row.id});

    auto created = AppState::createForApplication(settings.get());
    // The manager is put in place before control returns to the event loop, and so before the
    // deferred load begins.
    created->setProcessManager(std::make_unique<ProcessManager>(created.get(), registry, store));
    EXPECT_TRUE(created->savedCommands().empty()); // nothing before the event loop runs
    ASSERT_TRUE(waitFor([&] { return created->runningProcesses().size() == 1; }));
    EXPECT_EQ(created->savedCommands().size(), 1u);
    EXPECT_EQ(created->selectedProcessId(), row.id);
}

TEST_F(LoadingTest, AnUnreadableSettingsFileIsMovedAsideAndTheUserToldWhere) {
    const auto file = env.configHome() / "cut-off.json";
    // The text breaks off inside the value true, so it is not valid JSON even though its first
    // field is whole.
    writeFile(file, R"({"outputFontSize": 14, "persistOutput": tru)");
    SettingsStore cutOff(file);
    testing::internal::CaptureStdout();
    auto created = AppState::createForApplication(&cutOff);
    created->setProcessManager(std::make_unique<ProcessManager>(created.get(), registry, store));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(file)); // moved before anything could write over it
    // The size of 14 could be picked out of the damaged text, but nothing is taken from it and the
    // default 12 applies.
    EXPECT_EQ(cutOff.outputFontSize(), 12);      // the defaults

    std::filesystem::path moved;
    // The end of the new name is not fixed, so the file is found by the part that is.
    for (const auto& item : std::filesystem::directory_iterator(env.configHome()))
        if (item.path().filename().string().starts_with("cut-off.json.unreadable-")) moved = item.path();
    ASSERT_FALSE(moved.empty());
    // The content must be unchanged, so that the user can still recover settings from it by hand.
    EXPECT_EQ(readFile(moved), R"({"outputFontSize": 14, "persistOutput": tru)");
    // The alert is not raised during creation but arrives through the event loop, so it has to be
    // waited for.
    ASSERT_TRUE(waitFor([&] { return created->alertError().has_value(); }));
    EXPECT_EQ(created->alertError()->kind(), AppError::Kind::storageError);
    EXPECT_TRUE(created->alertError()->message().contains(QString::fromStdString(moved.string())));
}

} // namespace
} // namespace runyard::test
