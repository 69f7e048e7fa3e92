// A damaged saved command, a catalogue locked by the app, a command too long to start: the tool goes
// on with the rest, waits for the lock as the app would, and says which limit a command went over.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "shared/catalogue/CatalogueDatabase.h"
#include "shared/db/Connection.h"
#include "shared/platform/ArgumentLimit.h"
#include "tests/cli_commands/CliTestSupport.h"

namespace runyard::test {
namespace {

using CatalogueFaults = CatalogueCliTest;

TEST_F(CatalogueFaults, ARowThatCannotBeReadIsSkippedWithAWarningNamingIt) {
    create("Good", "x");
    {
        db::Connection c(storage / catalogueFileName);
        c.execute("INSERT INTO command_configs (id, name, command, working_directory, auto_restart, "
                  "restart_delay_seconds, sort_order, created_at, updated_at) SELECT 'not-a-uuid', 'Damaged', "
                  "command, working_directory, auto_restart, restart_delay_seconds, 1, created_at, updated_at "
                  "FROM command_configs");
    }
    const std::string warning = "Skipping unreadable saved command 'Damaged' (id not-a-uuid): Invalid UUID: not-a-uuid";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                                 {"new", "--name", "Second", "--command", "y"},
                                                 {"edit", "good", "--command", "z"}}) {
        ProcessResult result = cli(args);
        EXPECT_EQ(result.exitCode, 0) << args[0] << ": " << result.err;
        EXPECT_NE(result.err.find(warning), std::string::npos) << args[0] << ": " << result.err;
    }
    EXPECT_NE(cli({"list"}).out.find("good"), std::string::npos);
    EXPECT_EQ(storedNamed("Good").command, "z");
    EXPECT_EQ(storedNamed("Second").command, "y");
}

TEST_F(CatalogueFaults, AWriteWaitsForALockTheAppHoldsAsLongAsTheAppWould) {
    create("First", "x"); // the catalogue exists
    db::Connection holder(storage / catalogueFileName);
    holder.execute("BEGIN EXCLUSIVE");
    // Released after well over a statement's own busy time-out, well within the app's wait.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * catalogueBusyTimeoutMs));
        holder.execute("COMMIT");
    });
    ProcessResult created = cli({"new", "--name", "Second", "--command", "y"});
    release.join();
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(storedNamed("Second").command, "y");
}

TEST_F(CatalogueFaults, ACommandOverTheArgumentLimitSaysWhichLimit) {
    create("Huge", "x");
    const std::string text = "echo " + std::string(platform::singleArgumentLimit() + 1000, 'a');
    {
        db::Connection c(storage / catalogueFileName);
        c.run("UPDATE command_configs SET command = ? WHERE name = 'Huge'", text);
    }
    // Run in the foreground or started in the background, the command is refused with the same reason.
    for (const std::string command : {"run", "start"}) {
        ProcessResult result = cli({command, "huge"});
        EXPECT_EQ(result.exitCode, 1) << command;
        EXPECT_NE(result.err.find("The command is too long to run: it is " + std::to_string(text.size()) +
                                  " bytes, and the system starts no program with an argument longer than " +
                                  std::to_string(platform::singleArgumentLimit() - 1) + " bytes."),
                  std::string::npos)
            << command << ": " << result.err;
    }
}

} // namespace
} // namespace runyard::test
