// Saving, editing, duplicating, deleting and filtering saved commands, and their entries.
#include "tests/engine_state/AppStateSupport.h"

namespace runyard::test {
namespace {

using Kind = ProcessStatus::Kind;
using platform::Uuid;

class CommandsTest : public AppStateTestBase {
  protected:
    std::vector<std::string> commandNames() const {
        std::vector<std::string> names;
        for (const auto& config : state->savedCommands())
            names.push_back(config.name);
        return names;
    }
    // Waits for pending writes first; otherwise the read could miss a save made just before it.
    std::vector<CommandConfig> storedCommands() {
        state->waitForCatalogueWrites();
        return state->catalogueDatabase()->read(
            [](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    }
};

TEST_F(CommandsTest, NewCommandsAreSortedInAndEditsKeepTheirPlace) {
    // Names sort by character code, so capitals come before small letters: "Zeta" is ahead of
    // "alpha".
    for (const char* name : {"beta", "Zeta", "alpha", "Alpha"})
        state->saveCommand(command(name, "x"));
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"Alpha", "Zeta", "alpha", "beta"}));
    EXPECT_EQ(storedCommands().size(), 4u);

    // The last command gets a name that would sort first, yet it stays at index 3 in memory, so an
    // edit does not move a row under the user.
    CommandConfig renamed = state->savedCommands()[3];
    renamed.name = "Aardvark";
    state->saveCommand(renamed);
    EXPECT_EQ(commandNames(), (std::vector<std::string>{"Alpha", "Zeta", "alpha", "Aardvark"}));
    // The margin of one millisecond lets the new time equal the old one when both fall on the same
    // tick.
    EXPECT_GT(state->savedCommands()[3].updatedAt, renamed.updatedAt - std::chrono::milliseconds(1));
    EXPECT_EQ(storedCommands()[0].name, "Aardvark"); // the catalogue sorts on reading
}

TEST_F(CommandsTest, AnEditRenamesEntriesKeepingTheirCopyNumbers) {
    auto api = command("API", "x");
    state->saveCommand(api);
    auto first = RunningProcess::createFromCommand(api, std::nullopt, 10);
    auto second = RunningProcess::createFromCommand(api, std::string("API (2)"), 10);
    auto odd = RunningProcess::createFromCommand(api, std::string("API (x)"), 10);
    for (const auto& entry : {first, second, odd})
        state->appendProcess(entry);

    api.name = "Backend";
    api.workingDirectory = "~/b";
    state->saveCommand(api);
    // A numeric copy suffix is carried over to the new name, so "API (2)" becomes "Backend (2)".
    // "(x)" is not a number, so that entry takes the plain name, even though another entry already
    // has it.
    EXPECT_EQ(entryNames(), (std::vector<std::string>{"Backend", "Backend (2)", "Backend"}));
    EXPECT_EQ(second->workingDirectory(), "~/b");
    EXPECT_EQ(storedSidebar().processes[1].displayName, "Backend (2)");

    // The icon belongs to the command: setting it through one entry stores it there and passes it
    // on to the sibling entries. Clearing it travels the same way.
    state->setCustomIcon(second->id(), std::string("rust"));
    EXPECT_EQ(first->customIconType(), std::optional<std::string>("rust"));
    EXPECT_EQ(storedCommands()[0].customIconType, std::optional<std::string>("rust"));
    state->setCustomIcon(second->id(), std::nullopt);
    EXPECT_EQ(odd->customIconType(), std::nullopt);
}

TEST_F(CommandsTest, SavingAnAdHocEntryAsACommandLinksOnlyThatEntry) {
    // Both entries have the same command text, so only the pending id given to the editor can
    // decide which one is linked.
    auto pending = RunningProcess::createAdHoc("npm test", workDir, 10);
    auto other = RunningProcess::createAdHoc("npm test", workDir, 10);
    state->appendProcess(pending);
    state->appendProcess(other);
    auto prefilled = command("Tests", "npm test");
    state->showEditorForAdHocCommand(prefilled, pending->id());
    EXPECT_TRUE(state->isCommandEditorVisible());
    EXPECT_EQ(state->commandBeingEdited(), prefilled);

    state->saveCommand(prefilled);
    EXPECT_EQ(pending->commandConfigId(), prefilled.id);
    EXPECT_FALSE(pending->isAdHoc());
    EXPECT_EQ(pending->displayName(), "Tests");
    EXPECT_TRUE(other->isAdHoc());
    EXPECT_EQ(state->pendingAdHocProcessId(), std::nullopt);
    // Once linked, the entry is no longer ad hoc and is stored in the sidebar; the other one is
    // still left out.
    ASSERT_EQ(storedSidebar().processes.size(), 1u);
    EXPECT_EQ(storedSidebar().processes[0].id, pending->id());

    state->setCustomIcon(other->id(), std::string("rust")); // ad hoc: nothing
    EXPECT_EQ(other->customIconType(), std::nullopt);

    // Opening the editor for a new command must drop the command left from the previous opening.
    state->showEditorForNewCommand();
    EXPECT_EQ(state->commandBeingEdited(), std::nullopt);
}

TEST_F(CommandsTest, AFailedSaveShowsTheErrorAndChangesNothing) {
    // With its table gone, the next write of a command fails inside the database.
    state->catalogueDatabase()->write([](db::Connection& c) { c.execute("DROP TABLE command_configs"); });
    state->setPendingAdHocProcessId(Uuid::random());
    state->saveCommand(command("web", "x"));
    state->waitForCatalogueWrites();
    ASSERT_TRUE(state->alertError());
    EXPECT_EQ(state->alertError()->kind(), AppError::Kind::databaseError);
    EXPECT_TRUE(state->savedCommands().empty());
    // The pending id is dropped even when the save fails, so a later save cannot link to that
    // entry by mistake.
    EXPECT_EQ(state->pendingAdHocProcessId(), std::nullopt);

    // Cleared so that the alert checked below can only come from the failed deletion.
    state->setAlertError(std::nullopt);
    // Put straight into memory, because the table that would hold it no longer exists. The command
    // must still be listed after its deletion fails.
    state->setSavedCommands({command("kept", "x")});
    state->deleteCommand(state->savedCommands()[0]);
    state->waitForCatalogueWrites();
    ASSERT_TRUE(state->alertError());
    EXPECT_EQ(state->savedCommands().size(), 1u);
}

TEST_F(CommandsTest, DuplicatesTakeTheNextFreeCopyName) {
    auto web = command("Web", "npm start");
    web.sortOrder = 3;
    web.lastRunAt = platform::now();
    web.environmentVariables = {{"PORT", "3000"}};
    web.preCommand = "nvm use";
    web.workingDirectory = "/srv/web";
    web.autoRestart = true;
    web.restartDelaySeconds = 9;
    web.customIconType = "node";
    state->saveCommand(web);
    // The copy takes the next sort position, 3 + 1 = 4, and has no last run, as it has never been
    // started.
    auto copy = state->duplicateCommand(web);
    EXPECT_EQ(copy.name, "Web copy");
    EXPECT_EQ(copy.sortOrder, 4);
    EXPECT_EQ(copy.lastRunAt, std::nullopt);
    EXPECT_NE(copy.id, web.id);
    // Everything else is the source's.
    auto expected = web;
    // Only the fields that may differ are taken from the copy, so the comparison fails if
    // duplication loses or alters another field of the source.
    expected.id = copy.id;
    expected.name = copy.name;
    expected.sortOrder = copy.sortOrder;
    expected.createdAt = copy.createdAt;
    expected.updatedAt = copy.updatedAt;
    expected.lastRunAt = std::nullopt;
    EXPECT_EQ(copy, expected);
    // Copying "Web copy" counts up to "Web copy 2" rather than giving "Web copy copy".
    EXPECT_EQ(state->duplicateCommand(copy).name, "Web copy 2");
    EXPECT_EQ(storedCommands().size(), 3u);
    EXPECT_TRUE(state->runningProcesses().empty());
}

TEST_F(CommandsTest, DeletingACommandStopsAndRemovesAllItsEntries) {
    auto web = command("Web", sleeper);
    state->saveCommand(web);
    auto running = RunningProcess::createFromCommand(web, std::nullopt, 100);
    // Marked as stopped because launch restarts an ended entry; the real process starts further
    // down.
    running->setStatus(ProcessStatus::stopped());
    auto stopped = RunningProcess::createFromCommand(web, std::string("Web (2)"), 100);
    stopped->setStatus(ProcessStatus::stopped());
    auto counting = RunningProcess::createFromCommand(web, std::string("Web (3)"), 100);
    counting->setStatus(ProcessStatus::crashed(1));
    auto keep = RunningProcess::createAdHoc("ls", workDir, 10);
    for (const auto& entry : {running, stopped, counting, keep})
        state->appendProcess(entry);
    ASSERT_TRUE(launch(running));
    // The delay of 60 seconds keeps the restart pending while the command is deleted, so that its
    // cancellation can be seen.
    ASSERT_TRUE(manager->scheduleAutoRestart(counting, 60));
    // The cached text must go with the entry, or it would stay behind under an id that is no
    // longer listed.
    state->outputTextCache().insert(stopped->id(), std::make_shared<CachedOutputText>());
    state->setSelectedProcessId(stopped->id());

    state->deleteCommand(web);
    EXPECT_TRUE(state->savedCommands().empty());
    EXPECT_TRUE(storedCommands().empty());
    EXPECT_EQ(entryNames(), std::vector<std::string>{"ls"});
    EXPECT_EQ(state->sidebarItemOrder(), std::vector<Uuid>{keep->id()});
    EXPECT_EQ(state->outputTextCache().find(stopped->id()), nullptr);
    EXPECT_EQ(state->selectedProcessId(), stopped->id()); // left as it was
    // The entry has left the state, but the pointer held here keeps it alive, so its output can
    // still be read.
    EXPECT_TRUE(contains(bufferTexts(*running), "⏹ Sending SIGTERM (graceful stop)..."));
    EXPECT_FALSE(manager->hasRestartTask(counting->id()));
    // The stop is graceful and finishes after deleteCommand has returned, so the end of the child
    // has to be waited for.
    ASSERT_TRUE(waitFor([&] { return manager->liveChildCount() == 0; }));
}

TEST_F(CommandsTest, DeletingAnEntryDeletesItsCommandButOnlyStopsARunningAdHocEntry) {
    auto web = command("Web", "true");
    state->saveCommand(web);
    auto entry = RunningProcess::createFromCommand(web, std::nullopt, 10);
    entry->setStatus(ProcessStatus::stopped());
    auto other = RunningProcess::createFromCommand(web, std::string("Web (2)"), 10);
    other->setStatus(ProcessStatus::stopped());
    state->appendProcess(entry);
    state->appendProcess(other);
    // Deleting one entry deletes its command, and with it the second entry of the same command.
    state->deleteProcess(entry);
    EXPECT_TRUE(state->runningProcesses().empty());
    EXPECT_TRUE(state->savedCommands().empty());

    auto adHoc = manager->runAdHoc(sleeper, workDir);
    // Waits until the shell has printed its line, so the deletion meets a command that is really
    // running.
    ASSERT_TRUE(waitFor([&] { return contains(bufferTexts(*adHoc), "up"); }));
    // The first deletion only stops the running entry, which stays listed with its output. The
    // second finds it stopped and removes it.
    state->deleteProcess(adHoc);
    ASSERT_TRUE(waitForStatus(adHoc, Kind::stopped));
    EXPECT_EQ(state->runningProcesses().size(), 1u);
    state->deleteProcess(adHoc);
    EXPECT_TRUE(state->runningProcesses().empty());
}

TEST_F(CommandsTest, FilterMatchesNameOrCommandWithoutCase) {
    state->setSavedCommands({command("Dev server", "npm run dev"), command("Tests", "cargo test")});
    EXPECT_EQ(state->filteredCommands("").size(), 2u);
    auto byCommand = state->filteredCommands("NPM");
    ASSERT_EQ(byCommand.size(), 1u);
    EXPECT_EQ(byCommand[0].name, "Dev server");
    // The search text is not trimmed: " dev" matches inside "npm run dev", while two spaces before
    // "dev" occur nowhere.
    EXPECT_EQ(state->filteredCommands(" dev").size(), 1u);
    EXPECT_EQ(state->filteredCommands("  dev").size(), 0u);
    // "Tests" matches by name and by command, but is returned once.
    EXPECT_EQ(state->filteredCommands("TEST").size(), 1u);
}

TEST_F(CommandsTest, LastRunTimeIsStoredAndShown) {
    auto web = command("Web", "x");
    state->saveCommand(web);
    state->updateLastRunTime(web);
    // The time is set in memory at once; the stored copy is read only after the pending writes are
    // done.
    ASSERT_TRUE(state->savedCommands()[0].lastRunAt);
    EXPECT_EQ(storedCommands()[0].lastRunAt.has_value(), true);
}

} // namespace
} // namespace runyard::test
