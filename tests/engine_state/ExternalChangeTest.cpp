// The reload after the tool changed the catalogue and posted its notification. The app's bridge of
// the notification observes the folder of the first state that starts it, for the rest of the
// process; so the tests that post run in a fresh process each, whatever ran before them.
#include "shared/platform/Notification.h"
#include "tests/engine_state/AppStateSupport.h"
#include "tests/support/FreshProcess.h"

namespace runyard::test {
namespace {

using Kind = ProcessStatus::Kind;

class ExternalChangeTest : public AppStateTestBase {
  protected:
    // The tool's side: its own connection to the catalogue, then the notification.
    template <class F> void toolChanges(F change) {
        CatalogueDatabase tool(StorageLocation::custom((env.root() / "catalogue").string()));
        tool.write([&](db::Connection& c) { change(c); });
        platform::postNotification(platform::commandsChangedNotificationName);
    }

    // A saved command with one sidebar entry, loaded, with the app listening for the tool's changes.
    CommandConfig watchedCommand(const std::string& command) {
        auto web = storedCommand("Web", command);
        auto row = savedRow(web, "Web");
        storeSidebar({row}, {}, {row.id});
        state->loadData();
        state->startObservingExternalChanges();
        return web;
    }
};

TEST_F(ExternalChangeTest, ARenameReachesTheLiveEntriesOfTheCommand) {
    RUNYARD_EXPECT_IN_FRESH_PROCESS({
        auto web = storedCommand("Web", sleeper);
        auto first = savedRow(web, "Web"), second = savedRow(web, "Web (2)"),
             third = savedRow(web, "Web (2) old");
        storeSidebar({first, second, third}, {}, {first.id, second.id, third.id});
        state->loadData();
        state->startObservingExternalChanges();
        auto running = state->runningProcesses()[0];
        ASSERT_TRUE(launch(running));

        CommandConfig renamed = web;
        renamed.name = "API";
        renamed.command = "sleep 31";
        renamed.workingDirectory = "~/elsewhere";
        renamed.customIconType = "node";
        toolChanges([&](db::Connection& c) { renamed.update(c); });

        ASSERT_TRUE(waitFor([&] { return entryNames() == std::vector<std::string>{"API", "API (2)", "API"}; }));
        EXPECT_EQ(state->savedCommands()[0].command, "sleep 31");
        for (const auto& entry : state->runningProcesses()) {
            EXPECT_EQ(entry->workingDirectory(), "~/elsewhere");
            EXPECT_EQ(entry->customIconType(), std::optional<std::string>("node"));
            EXPECT_EQ(entry->commandText(), sleeper); // fixed for the life of an entry
            EXPECT_EQ(entry->originalName(), "Web");
        }
        EXPECT_TRUE(running->status().is(Kind::running)); // nothing is stopped or restarted
        manager->stop(running);
        ASSERT_TRUE(waitForStatus(running, Kind::stopped));
    });
}

TEST_F(ExternalChangeTest, ANotificationWithoutAChangeNotifiesNobody) {
    RUNYARD_EXPECT_IN_FRESH_PROCESS({
        auto web = watchedCommand("x");
        auto entry = state->runningProcesses()[0];

        QSignalSpy commands(state.get(), &AppState::savedCommandsChanged);
        QSignalSpy names(entry.get(), &RunningProcess::displayNameChanged);
        QSignalSpy directories(entry.get(), &RunningProcess::workingDirectoryChanged);
        toolChanges([](db::Connection&) {});
        // A real change after the empty one shows that the empty one was handled first.
        CommandConfig edited = web;
        edited.command = "y";
        toolChanges([&](db::Connection& c) { edited.update(c); });
        ASSERT_TRUE(waitFor([&] { return state->savedCommands()[0].command == "y"; }));
        EXPECT_EQ(commands.count(), 1);
        EXPECT_EQ(names.count(), 0);
        EXPECT_EQ(directories.count(), 0);
    });
}

TEST_F(ExternalChangeTest, ADeletedCommandLeavesItsEntriesAndANewOneGetsNone) {
    RUNYARD_EXPECT_IN_FRESH_PROCESS({
        auto web = watchedCommand("x");

        auto added = command("Added", "z");
        toolChanges([&](db::Connection& c) {
            CatalogueDatabase::deleteCommandAndSidebarRows(c, web.id);
            added.save(c);
        });
        ASSERT_TRUE(waitFor(
            [&] { return state->savedCommands().size() == 1 && state->savedCommands()[0].id == added.id; }));
        EXPECT_EQ(entryNames(), std::vector<std::string>{"Web"});
    });
}

TEST_F(ExternalChangeTest, AFailedReadChangesNothing) {
    auto web = storedCommand("Web", "x");
    state->loadData();
    state->catalogueDatabase()->write([](db::Connection& c) { c.execute("DROP TABLE command_configs"); });
    testing::internal::CaptureStdout();
    state->refreshCommandsAfterExternalChange();
    state->waitForCatalogueWrites();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Failed to refresh commands after an external change: ", 0), 0u) << printed;
    EXPECT_EQ(state->savedCommands(), std::vector<CommandConfig>{web});
}

} // namespace
} // namespace runyard::test
