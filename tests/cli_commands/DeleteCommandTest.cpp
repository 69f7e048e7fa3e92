// delete: refusal while running, forced stop through the registry, and errors.
#include <gtest/gtest.h>

#include "shared/catalogue/CatalogueDatabase.h"
#include "shared/platform/Notification.h"
#include "shared/platform/ProcessInfo.h"
#include "tests/cli_commands/CliTestSupport.h"

namespace runyard::test {
namespace {

using DeleteCommand = CatalogueCliTest;

TEST_F(DeleteCommand, DeletesTheCommandAndItsSidebarRowsOnly) {
    create("Web", "w");
    create("Api", "a");
    CommandConfig web = storedNamed("Web");
    CommandConfig api = storedNamed("Api");
    auto queue = CatalogueDatabase::open(StorageLocation::custom(storage.string()));
    // Each command gets a sidebar row of its own, so a delete that ignored the command id would
    // also remove Api's row and show up in the counts below.
    queue->write([&](db::Connection& c) {
        c.run("INSERT INTO sidebar_items (id, item_type, sort_order, command_config_id, display_name) VALUES "
              "(?, 'process', 0, ?, 'Web'), (?, 'process', 1, ?, 'Api')",
              platform::Uuid::random().toString(), web.id.toString(), platform::Uuid::random().toString(),
              api.id.toString());
    });
    // Created after the setup and before the delete, so the single notification counted below is
    // the one the delete sends.
    platform::NotificationObserver observer(platform::commandsChangedNotificationName);

    ProcessResult result = cli({"delete", "web"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "\u2713 Command 'web' deleted.\n");
    EXPECT_EQ(observer.drain(), 1);
    // ASSERT and not EXPECT, because the next line indexes the first element.
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].name, "Api");
    // This connection was open before the tool ran, and still has to see what another process
    // committed.
    auto remaining = queue->read([&](db::Connection& c) {
        return std::make_pair(
            c.scalarInt("SELECT COUNT(*) FROM sidebar_items WHERE command_config_id = ?", web.id.toString()),
            c.scalarInt("SELECT COUNT(*) FROM sidebar_items WHERE command_config_id = ?", api.id.toString()));
    });
    EXPECT_EQ(remaining.first, 0);
    EXPECT_EQ(remaining.second, 1);

    // Forcing is no error when nothing runs: the delete goes through and reports zero stopped
    // instances. The text is compared whole, so key order and spacing are part of the contract.
    ProcessResult json = cli({"delete", "api", "--json", "--force"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out, "{\n  \"slug\" : \"api\",\n  \"name\" : \"Api\",\n  \"deleted\" : true,\n  "
                        "\"stoppedInstances\" : 0\n}\n");
}

TEST_F(DeleteCommand, UnknownSlug) {
    ProcessResult text = cli({"delete", "nope"});
    EXPECT_EQ(text.exitCode, 44);
    EXPECT_EQ(text.err,
              "Error: 404 \u2014 command 'nope' not found. Run 'runyard list' to see available commands.\n");
    // With --json the error is an object, still on standard error and with the same exit code as
    // the plain form.
    ProcessResult json = cli({"delete", "nope", "--json"});
    EXPECT_EQ(json.exitCode, 44);
    EXPECT_EQ(json.err, "{\n  \"error\" : \"command not found\",\n  \"slug\" : \"nope\"\n}\n");
}

TEST_F(DeleteCommand, RefusesWhileRunning) {
    create("Worker", "sleep");
    CommandConfig worker = storedNamed("Worker");
    // With exec, sleep replaces the shell, so the registered pid is the sleeping process itself
    // and no grandchild outlives the test.
    registerRun(worker, "exec sleep 60");
    ProcessResult one = cli({"delete", "worker"});
    EXPECT_EQ(one.exitCode, 46);
    EXPECT_EQ(
        one.err,
        "Error: 'worker' is running (1 instance). Stop it first, or pass --force to stop and delete.\n");
    // A second live run of the same command, needed for the plural wording. The JSON error carries
    // no count, so the plural is looked for in the text form.
    registerRun(worker, "exec sleep 60");
    ProcessResult two = cli({"delete", "worker", "--json"});
    EXPECT_EQ(two.exitCode, 46);
    EXPECT_EQ(two.err, "{\n  \"error\" : \"command is running\",\n  \"slug\" : \"worker\"\n}\n");
    ProcessResult plural = cli({"delete", "worker"});
    EXPECT_NE(plural.err.find("(2 instances)"), std::string::npos);
    // Three refusals in a row have left the saved command in place.
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(DeleteCommand, ForceStopsRunsAndDeletes) {
    create("Worker", "sleep");
    CommandConfig worker = storedNamed("Worker");
    RuntimeInstance run = registerRun(worker, "exec sleep 60");
    ProcessResult result = cli({"delete", "worker", "--force"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Stopped 1 running instance.\n\u2713 Command 'worker' deleted.\n");
    // The child is reaped only by the fixture's destructor, so at this point it may be a zombie;
    // processExists has to count that as gone.
    EXPECT_FALSE(platform::processExists(run.leafPid));
    auto row = registry().instance(run.instanceId);
    // The row may already have been removed, which is fine. If it is still there, it must carry
    // the stop request, so that the end of the run reads as asked for.
    EXPECT_TRUE(!row || row->stopRequested) << "the stop request is set before any signal";
    EXPECT_TRUE(registry().instancesForCommand(worker.id.toString()).empty());
    EXPECT_TRUE(stored().empty());
}

TEST_F(DeleteCommand, KeepsTheCommandWhenARunCannotBeStopped) {
    create("Stubborn", "x");
    // The shell below ignores INT and TERM and runs in its own group, while its row names another
    // one.
    CommandConfig command = storedNamed("Stubborn");
    // A row naming group 1 can never be signalled, so its run cannot be stopped.
    RuntimeInstance run = registerRun(command, "trap '' INT TERM; while :; do sleep 1; done", 1);
    ProcessResult result = cli({"delete", "stubborn", "--force"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "Error: Could not stop 1 running instance of 'stubborn'. The command was not deleted.\n");
    // The saved command goes only once its runs have stopped. Deleting it first would leave a live
    // process with no command to manage it by.
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_TRUE(platform::processExists(run.leafPid));
    auto row = registry().instance(run.instanceId);
    ASSERT_TRUE(row);
    // The request was written before the attempt and is not taken back when the attempt fails.
    EXPECT_TRUE(row->stopRequested);
}

TEST_F(DeleteCommand, RefusesWithoutARegistry) {
    create("Web", "w");
    // A plain file where the runtime folder should be: no registry can be opened beneath it. The
    // override applies to the two deletes only, so the command itself was created normally.
    writeFile(env.root() / "not-a-dir", "x");
    ProcessResult text =
        cli({"delete", "web"}, {}, {{"RUNYARD_RUNTIME_DIR", (env.root() / "not-a-dir").string()}});
    // Nothing is running here, yet the delete is refused: without a registry the tool cannot tell
    // whether a run exists, and it does not take silence for "none".
    EXPECT_EQ(text.exitCode, 244);
    EXPECT_EQ(text.err, "500 \u2014 registry error\n");
    ProcessResult json =
        cli({"delete", "web", "--json"}, {}, {{"RUNYARD_RUNTIME_DIR", (env.root() / "not-a-dir").string()}});
    EXPECT_EQ(json.exitCode, 244);
    EXPECT_EQ(json.err, "{\n  \"error\" : \"registry error\",\n  \"slug\" : \"web\"\n}\n");
    // Both forms of the failure come before any change to the catalogue.
    EXPECT_EQ(stored().size(), 1u);
}

} // namespace
} // namespace runyard::test
