// Where the tool finds the catalogue, and how it meets a locked or unusable one.
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "shared/catalogue/CatalogueDatabase.h"
#include "shared/platform/SettingsFile.h"
#include "tests/cli_commands/CliTestSupport.h"

namespace runyard::test {
namespace {

namespace fs = std::filesystem;
using CatalogueAccess = CatalogueCliTest;

TEST_F(CatalogueAccess, StorageDirectoryThatIsAFileIsReportedAndNothingIsCreated) {
    writeFile(storage, "not a folder");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"list"}, {"details", "x"}, {"new", "--name", "x", "--command", "y"}, {"delete", "x"}}) {
        ProcessResult result = cli(args);
        EXPECT_EQ(result.exitCode, 1) << args[0];
        EXPECT_EQ(result.err, "Error: Runyard database not found. Please run the app first to initialize.\n");
    }
    EXPECT_EQ(readFile(storage), "not a folder");
}

TEST_F(CatalogueAccess, StorageLocationComesFromTheVariableThenTheSettings) {
    // A missing folder is created with an empty catalogue.
    create("Here", "x");
    EXPECT_TRUE(fs::exists(storage / "runyard.sqlite"));

    // Blank RUNYARD_STORAGE_DIR is ignored: the app's setting decides.
    fs::path custom = env.root() / "custom store";
    platform::writeSettingsFile({{"storageLocation", {{"custom", {{"path", custom.string()}}}}}}, nullptr,
                                env.configHome() / "com.zorvane.Runyard.json");
    ProcessResult viaSettings =
        cli({"new", "--name", "There", "--command", "y"}, {}, {{"RUNYARD_STORAGE_DIR", " \t"}});
    EXPECT_EQ(viaSettings.exitCode, 0) << viaSettings.err;
    EXPECT_TRUE(fs::exists(custom / "runyard.sqlite"));

    // A tilde is expanded.
    ProcessResult tilde = cli({"list"}, {}, {{"RUNYARD_STORAGE_DIR", "~/cat"}});
    EXPECT_EQ(tilde.exitCode, 0);
    EXPECT_TRUE(fs::exists(env.home() / "cat" / "runyard.sqlite"));

    // Undecodable setting: the local folder.
    platform::writeSettingsFile({{"storageLocation", {{"cloud", 1}}}}, nullptr,
                                env.configHome() / "com.zorvane.Runyard.json");
    ProcessResult local = cli({"list"}, {}, {{"RUNYARD_STORAGE_DIR", ""}});
    EXPECT_EQ(local.exitCode, 0);
    EXPECT_TRUE(fs::exists(env.dataHome() / "Runyard" / "runyard.sqlite"));
}

TEST_F(CatalogueAccess, WaitsForALockHeldByTheApp) {
    create("Web", "w");
    // The app's own writer waits for the lock as the tool does: its commit may meet the tool reading.
    db::OpenOptions appOptions;
    appOptions.busyTimeoutMs = catalogueLockWaitMs;
    db::Connection app(storage / "runyard.sqlite", appOptions);
    app.execute("BEGIN IMMEDIATE");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        app.execute("COMMIT");
    });
    ProcessResult result = cli({"new", "--name", "Api", "--command", "a"});
    release.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(CatalogueAccess, AFileThatIsNotADatabaseIsLeftAlone) {
    fs::create_directories(storage);
    writeFile(storage / "runyard.sqlite", "this is not SQLite, and it stays as it is");
    ProcessResult result = cli({"new", "--name", "x", "--command", "y"});
    EXPECT_EQ(result.exitCode, 1);
    // Reported as what it is, with where it is: not as a catalogue that was never made.
    EXPECT_EQ(result.err,
              "Error: Runyard database at '" + (storage / "runyard.sqlite").string() +
                  "' is damaged (file is not a database). Restore a backup or move the file aside.\n");
    EXPECT_EQ(readFile(storage / "runyard.sqlite"), "this is not SQLite, and it stays as it is");
}

} // namespace
} // namespace runyard::test
