/*
 * Checks the life of the catalogue file: creating and upgrading its schema, reading and writing
 * commands and sidebar rows, sharing the file with other programs, and exporting and restoring it.
 * Most tests open the catalogue in the fixture's storage folder and pass functions to read or
 * write, which run them on a connection. Other programs are played by a second connection or by
 * forked processes. The restore tests start from one command named "current" and compare the data
 * and the folder listing before and after, so a failed restore must leave both as they were.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/catalogue/CatalogueFixture.h"

namespace runyard::test {
namespace {

namespace fs = std::filesystem;
using platform::Uuid;

// The filter leaves out SQLite's own objects, such as the automatic index behind a TEXT PRIMARY
// KEY, which would otherwise turn up in the index list. Sorting by name keeps the result
// independent of creation order.
std::vector<std::string> schemaNames(db::Connection& c, const std::string& type) {
    std::vector<std::string> names;
    db::Statement s = c.prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' "
                                "ORDER BY name");
    s.bind(1, type);
    while (s.step())
        names.push_back(s.textAt(0));
    return names;
}

std::vector<std::string> columnsOf(db::Connection& c, const std::string& table) {
    std::vector<std::string> names;
    db::Statement s = c.prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid");
    s.bind(1, table);
    while (s.step())
        names.push_back(s.textAt(0));
    return names;
}

// Compared as a whole with the identifiers recorded in a file, so order and number matter. A new
// migration has to be added here too, at the end.
const std::vector<std::string> allMigrations = {"v1_create_command_configs", "v2_create_sidebar_processes",
                                                "v3_add_pre_command",        "v4_create_adhoc_history",
                                                "v5_sidebar_adhoc_support",  "v6_create_sidebar_items",
                                                "v7_add_custom_icon_type"};

// Captures what is printed to standard output.
class CapturedOutput {
  public:
    CapturedOutput() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
    // Runs before the members are destroyed, so std::cout never points at a buffer that is gone,
    // even when a check leaves the scope early.
    ~CapturedOutput() { std::cout.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

  private:
    // Must stay declared before old_: members are initialised in declaration order, and the
    // initialiser of old_ uses this stream's buffer.
    std::stringstream buffer_;
    std::streambuf* old_;
};

// A catalogue file as a build at version 5 left it, written by hand.
void writeVersion5Catalogue(const fs::path& file, const std::string& processId, const std::string& configId) {
    // SQLite creates a missing file but not a missing folder.
    fs::create_directories(file.parent_path());
    db::Connection c(file);
    // The five recorded identifiers make an upgrade begin with v6. Without them the migrator would
    // start at v1 and collide with the tables that already exist.
    c.execute(R"(
        CREATE TABLE runyard_migrations (identifier TEXT NOT NULL PRIMARY KEY);
        INSERT INTO runyard_migrations VALUES ('v1_create_command_configs'), ('v2_create_sidebar_processes'),
            ('v3_add_pre_command'), ('v4_create_adhoc_history'), ('v5_sidebar_adhoc_support');
        CREATE TABLE command_configs (id TEXT PRIMARY KEY, name TEXT NOT NULL, command TEXT NOT NULL,
            working_directory TEXT NOT NULL DEFAULT '~', environment_variables TEXT NOT NULL DEFAULT '{}',
            auto_restart BOOLEAN NOT NULL DEFAULT 0, restart_delay_seconds INTEGER NOT NULL DEFAULT 5,
            sort_order INTEGER NOT NULL DEFAULT 0, created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL,
            last_run_at DATETIME, pre_command TEXT);
        CREATE INDEX idx_command_configs_name ON command_configs(name);
        CREATE TABLE sidebar_processes (id TEXT PRIMARY KEY, command_config_id TEXT NOT NULL,
            display_name TEXT NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0,
            is_adhoc BOOLEAN NOT NULL DEFAULT 0, command_text TEXT, working_directory TEXT);
        CREATE INDEX idx_sidebar_processes_sort_order ON sidebar_processes(sort_order);
        CREATE TABLE adhoc_history (id TEXT PRIMARY KEY, command TEXT NOT NULL,
            working_directory TEXT NOT NULL DEFAULT '~', created_at DATETIME NOT NULL, last_run_at DATETIME NOT NULL);
        CREATE INDEX idx_adhoc_history_last_run ON adhoc_history(last_run_at);
        CREATE INDEX idx_adhoc_history_command_dir ON adhoc_history(command, working_directory);
    )");
    c.run("INSERT INTO command_configs (id, name, command, created_at, updated_at, pre_command) VALUES "
          "(?, 'old', 'make run', '2023-05-06 07:08:09.123', '2023-05-06 07:08:09.123', 'make')",
          configId);
    c.run("INSERT INTO sidebar_processes VALUES (?, ?, 'old', 4, 0, NULL, NULL)", processId, configId);
    // The values follow the column order of the table. This is the ad hoc row: it has no command
    // id, carries its own command text and folder, and sorts at 9, after the other row at 4.
    c.run("INSERT INTO sidebar_processes VALUES (?, '', 'ls', 9, 1, 'ls -la', '~/tmp')",
          Uuid::random().toString());
}

class CatalogueDatabaseTest : public CatalogueTest {};

TEST_F(CatalogueDatabaseTest, OpeningAnEmptyFolderCreatesTheSchemaAtVersion7) {
    CatalogueDatabase database = openCatalogue();
    EXPECT_EQ(permissionsOf(storage()), fs::perms::owner_all);
    EXPECT_EQ(permissionsOf(catalogueFile()), fs::perms::owner_read | fs::perms::owner_write);
    database.read([](db::Connection& c) {
        EXPECT_EQ(db::Migrator::appliedIdentifiers(c), allMigrations);
        // sidebar_processes, which v2 creates, is absent because a full run of the migrations ends
        // with sidebar_items in its place.
        EXPECT_EQ(schemaNames(c, "table"), (std::vector<std::string>{"adhoc_history", "command_configs",
                                                                     "runyard_migrations", "sidebar_items"}));
        EXPECT_EQ(schemaNames(c, "index"),
                  (std::vector<std::string>{"idx_adhoc_history_command_dir", "idx_adhoc_history_last_run",
                                            "idx_command_configs_name", "idx_sidebar_items_sort_order"}));
        // pre_command and custom_icon_type stand last because later migrations add them to an
        // existing table.
        EXPECT_EQ(
            columnsOf(c, "command_configs"),
            (std::vector<std::string>{"id", "name", "command", "working_directory", "environment_variables",
                                      "auto_restart", "restart_delay_seconds", "sort_order", "created_at",
                                      "updated_at", "last_run_at", "pre_command", "custom_icon_type"}));
        EXPECT_EQ(columnsOf(c, "sidebar_items"),
                  (std::vector<std::string>{"id", "item_type", "sort_order", "command_config_id",
                                            "display_name", "is_adhoc", "command_text", "working_directory",
                                            "separator_label", "separator_icon"}));
        // Column defaults as the schema gives them.
        c.execute("INSERT INTO command_configs (id, name, command, created_at, updated_at) VALUES ('x', 'n', "
                  "'c', 'd', 'd')");
        // Joins five defaults into one text: "~", "{}", 0, 5 and 0 give "~{}050".
        EXPECT_EQ(c.scalarText("SELECT working_directory || environment_variables || auto_restart || "
                               "restart_delay_seconds || sort_order FROM command_configs"),
                  "~{}050");
        c.execute("DELETE FROM command_configs");
    });
}

TEST_F(CatalogueDatabaseTest, Version5FileIsUpgradedWithItsSidebarRowsCopied) {
    std::string processId = Uuid::random().toString();
    std::string configId = Uuid::random().toString();
    // Must be written before the catalogue is opened, since opening is what runs the upgrade.
    writeVersion5Catalogue(catalogueFile(), processId, configId);

    CatalogueDatabase database = openCatalogue();
    database.read([&](db::Connection& c) {
        EXPECT_EQ(db::Migrator::appliedIdentifiers(c), allMigrations);
        EXPECT_FALSE(c.tableExists("sidebar_processes"));
        // Both old rows become items of type process, and the separator columns, which have no
        // source in the old table, stay null.
        EXPECT_EQ(c.scalarInt("SELECT COUNT(*) FROM sidebar_items WHERE item_type = 'process' AND "
                              "separator_label IS NULL AND separator_icon IS NULL"),
                  2);
        // Sort order 4 picks the row that belongs to a command. Joining with a null would give
        // null in SQLite, so a match also proves that none of the five columns was lost.
        EXPECT_EQ(
            c.scalarText("SELECT id || '|' || sort_order || '|' || command_config_id || '|' || display_name "
                         "|| '|' || is_adhoc FROM sidebar_items WHERE sort_order = 4"),
            processId + "|4|" + configId + "|old|0");
        EXPECT_EQ(
            c.scalarText("SELECT command_text || working_directory FROM sidebar_items WHERE is_adhoc = 1"),
            "ls -la~/tmp");
        EXPECT_TRUE(c.scalarInt("SELECT 1 FROM pragma_table_info('command_configs') WHERE name = "
                                "'custom_icon_type'"));
    });
    auto commands = database.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].preCommand, "make");
    // The column arrives with v7, so a command from an older file has no icon type.
    EXPECT_FALSE(commands[0].customIconType);
    SidebarContents sidebar =
        database.read([](db::Connection& c) { return CatalogueDatabase::fetchSidebarItems(c); });
    // Rows come back by sort order, 4 before 9, so the row with the known id is first.
    ASSERT_EQ(sidebar.processes.size(), 2u);
    EXPECT_EQ(sidebar.processes[0].id.toString(), processId);
}

TEST_F(CatalogueDatabaseTest, ReopeningAndTheOtherProgramFindNothingToApply) {
    {
        // The catalogue is a temporary that ends with this statement, so the first opening is over
        // before the file's time is read.
        openCatalogue().write([](db::Connection& c) { command("kept").save(c); });
    }
    auto before = fs::last_write_time(catalogueFile());
    CatalogueDatabase again = openCatalogue();
    auto commands = again.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    EXPECT_EQ(names(commands), std::vector<std::string>{"kept"});
    // An unchanged modification time shows that neither the second opening nor the read wrote to
    // the file.
    EXPECT_EQ(fs::last_write_time(catalogueFile()), before);
    again.read(
        [](db::Connection& c) { EXPECT_TRUE(CatalogueDatabase::migrator().hasCompletedMigrations(c)); });
}

TEST_F(CatalogueDatabaseTest, OpeningFailuresPrintTheLineAndGiveNoQueue) {
    // The storage folder's path is taken by a plain file.
    writeFile(storage(), "not a folder");
    {
        // Capturing has to begin before the catalogue is constructed, because the constructor
        // prints the message.
        CapturedOutput output;
        CatalogueDatabase database(location());
        EXPECT_FALSE(database.dbQueue());
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the output begins with the prefix.
        EXPECT_EQ(output.text().rfind("Failed to initialize database: ", 0), 0u) << output.text();
        // The constructor reports its failure without throwing; the error surfaces as an exception
        // on the first use.
        EXPECT_THROW(database.read([](db::Connection&) {}), CatalogueDatabaseError);
    }
    // The plain file must go first, or the folder for the catalogue file could not take its place.
    fs::remove(storage());
    // A catalogue file that is not SQLite stays as it is.
    std::string junk = "This is not a SQLite database, just some text that must survive.\n";
    writeFile(catalogueFile(), junk);
    {
        CapturedOutput output;
        CatalogueDatabase database(location());
        EXPECT_FALSE(database.dbQueue());
        EXPECT_NE(output.text().find("Failed to initialize database: "), std::string::npos);
    }
    EXPECT_EQ(readFile(catalogueFile()), junk);
}

TEST_F(CatalogueDatabaseTest, CommandsAreOrderedBySortOrderThenByteWiseName) {
    CatalogueDatabase database = openCatalogue();
    // An empty table gives -1, so one more than the maximum is 0 for the first command.
    EXPECT_EQ(database.read([](db::Connection& c) { return CatalogueDatabase::maxSortOrder(c); }), -1);
    database.write([&](db::Connection& c) {
        // Three commands share sort order 1, so the name decides among them. Bytes are compared,
        // and "Z" (0x5A) comes before "a" (0x61), which puts "Zulu" ahead of "alpha".
        for (auto config : {command("beta", 1), command("alpha", 1), command("Zulu", 1), command("last", 2),
                            command("zero", 0)})
            config.save(c);
    });
    auto bySort = database.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    EXPECT_EQ(names(bySort), (std::vector<std::string>{"zero", "Zulu", "alpha", "beta", "last"}));
    auto byName = database.read([](db::Connection& c) { return CatalogueDatabase::fetchCommandsByName(c); });
    EXPECT_EQ(names(byName), (std::vector<std::string>{"Zulu", "alpha", "beta", "last", "zero"}));
    EXPECT_EQ(database.read([](db::Connection& c) { return CatalogueDatabase::maxSortOrder(c); }), 2);
}

TEST_F(CatalogueDatabaseTest, CommandsPickedByNameKeepTheOrderOfTheWholeList) {
    // Two commands share a name: the picked ones stand in the same order as in the whole list.
    CatalogueDatabase database = openCatalogue();
    database.write([&](db::Connection& c) {
        for (auto config : {command("web", 3), command("api", 1), command("web", 2), command("db", 0)})
            config.save(c);
    });
    auto whole = database.read([](db::Connection& c) { return CatalogueDatabase::fetchCommandsByName(c); });
    auto picked = database.read([](db::Connection& c) {
        return CatalogueDatabase::fetchCommandsByName(c, [](std::string_view name) { return name != "api"; });
    });
    // Removing the same name from the full list gives the expected order without stating here how
    // the two "web" commands are ranked.
    std::erase_if(whole, [](const CommandConfig& config) { return config.name == "api"; });
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked, whole);
    auto none = database.read([](db::Connection& c) {
        return CatalogueDatabase::fetchCommandsByName(c, [](std::string_view) { return false; });
    });
    EXPECT_TRUE(none.empty());
}

TEST_F(CatalogueDatabaseTest, LastRunAndDeleteWithSidebarRows) {
    CatalogueDatabase database = openCatalogue();
    CommandConfig config = command("web");
    auto when = platform::now();
    SidebarProcess row{Uuid::random(), config.id, "web", 0, false, std::nullopt, std::nullopt};
    SidebarSeparator separator{Uuid::random(), "Group", std::nullopt, 1};
    database.write([&](db::Connection& c) {
        config.save(c);
        // The last list holds the ids of both kinds, because processes and separators share one
        // order in the sidebar.
        CatalogueDatabase::saveSidebarItems(c, {row}, {separator}, {row.id, separator.id});
        CatalogueDatabase::updateLastRunAt(c, when, config.id);
        CatalogueDatabase::updateLastRunAt(c, when, Uuid::random()); // no such command: no error
    });
    auto read = database.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    // Equality after the round trip needs a clock value no finer than the stored date text can
    // hold.
    EXPECT_EQ(read.at(0).lastRunAt, when);

    // The result tells whether the command existed: true for the first call, false when the same
    // id is deleted again.
    EXPECT_TRUE(database.write(
        [&](db::Connection& c) { return CatalogueDatabase::deleteCommandAndSidebarRows(c, config.id); }));
    EXPECT_FALSE(database.write(
        [&](db::Connection& c) { return CatalogueDatabase::deleteCommandAndSidebarRows(c, config.id); }));
    SidebarContents sidebar =
        database.read([](db::Connection& c) { return CatalogueDatabase::fetchSidebarItems(c); });
    // The process row goes with its command, while the separator, which belongs to no command,
    // stays.
    EXPECT_TRUE(sidebar.processes.empty());
    EXPECT_EQ(sidebar.separators.size(), 1u);
}

TEST_F(CatalogueDatabaseTest, StatementWaitsForTheOtherProgramsLock) {
    CatalogueDatabase database = openCatalogue();
    // The other program holds the write lock for a moment.
    db::Connection other(catalogueFile());
    // IMMEDIATE takes the write lock at once; a plain BEGIN would take it only at the first write,
    // and the other write would not have to wait.
    other.execute("BEGIN IMMEDIATE");
    // The lock is released from another thread because the main thread is blocked in its own write
    // meanwhile.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.execute("COMMIT");
    });
    EXPECT_NO_THROW(database.write([](db::Connection& c) { command("waited").save(c); }));
    // The join must come before the connection is used again below, since the thread uses it too.
    // A thread still joinable when destroyed would also end the program.
    release.join();

    // A lock that outlasts the wait fails with SQLite's busy error.
    other.execute("BEGIN IMMEDIATE");
    try {
        // Nobody releases the lock this time, so the write runs through its whole wait before it
        // fails.
        database.write([](db::Connection& c) { command("blocked").save(c); });
        ADD_FAILURE() << "the write should fail while the lock is held";
    } catch (const db::DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_BUSY);
    }
    other.execute("ROLLBACK");
    // Only the write that got the lock in time left a row; the blocked one left nothing.
    EXPECT_EQ(names(database.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); })),
              std::vector<std::string>{"waited"});
}

TEST_F(CatalogueDatabaseTest, ProcessesOpeningOneNewFolderTogetherAllSucceed) {
    // Several programs (the app, many tool calls) meet an empty storage folder at the same moment.
    constexpr int processes = 8;
    constexpr int rounds = 6;
    for (int round = 0; round < rounds; ++round) {
        // A new folder for each round, so the eight children have to create the folder, file and
        // schema together each time, 48 openings in total.
        const StorageLocation folder = StorageLocation::custom((storage() / std::to_string(round)).string());
        // The pipe is a starting gate. Nothing is ever written to it: the children block in read
        // until the parent closes its write end, and the end of file then wakes them together.
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int k = 0; k < processes; ++k) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // A child must close its own copy of the write end first. While any copy stays open
            // the pipe does not reach its end, and the children would wait forever.
            if (child == 0) {
                ::close(gate[1]);
                char byte;
                [[maybe_unused]] ssize_t n = ::read(gate[0], &byte, 1); // released all at once
                // The exit code is the child's only report to the parent. Exceptions are caught so
                // that none reaches the copied test runner, and _exit leaves without running the
                // exit handlers or flushing the buffers inherited from the parent.
                int code = 0;
                try {
                    CatalogueDatabase::open(folder);
                } catch (...) {
                    code = 1;
                }
                ::_exit(code);
            }
            children.push_back(child);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        int failures = 0;
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            // The exit status has meaning only after a normal exit, so WIFEXITED is asked first; a
            // child killed by a signal counts as a failure too.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
        }
        EXPECT_EQ(failures, 0) << "round " << round;
        // Opened once more in the parent to look at the result: a migration recorded twice or
        // missing would break the comparison with the list.
        CatalogueDatabase database(folder);
        ASSERT_TRUE(database.dbQueue());
        database.read([](db::Connection& c) {
            EXPECT_EQ(db::Migrator::appliedIdentifiers(c), allMigrations);
            EXPECT_FALSE(c.tableExists("sidebar_processes"));
        });
    }
}

TEST_F(CatalogueDatabaseTest, OpeningAnUpToDateFileDoesNotWrite) {
    // This first opening creates the file and brings it up to date, so the one under the lock has
    // no migration left to apply.
    openCatalogue();
    // Another program holds the write lock: opening must still succeed, as it only reads.
    db::Connection other(catalogueFile());
    other.execute("BEGIN IMMEDIATE");
    EXPECT_TRUE(CatalogueDatabase::open(location()));
    other.execute("ROLLBACK");
}

TEST_F(CatalogueDatabaseTest, ExportMakesAPrivateCopyAndNeverOverwrites) {
    CatalogueDatabase database = openCatalogue();
    database.write([](db::Connection& c) { command("exported").save(c); });
    fs::path destination = env.root() / "out" / "runyard-export.sqlite";
    fs::create_directories(destination.parent_path());
    database.exportDatabase(destination);
    EXPECT_EQ(permissionsOf(destination), fs::perms::owner_read | fs::perms::owner_write);
    {
        // The block closes this connection before the file's bytes are read for comparison.
        db::Connection copy(destination);
        EXPECT_EQ(copy.scalarText("SELECT name FROM command_configs"), "exported");
    }
    std::string before = readFile(destination);
    // Changes the catalogue so that a second export would differ from the first; equal bytes
    // afterwards then prove that the file was left alone.
    database.write([](db::Connection& c) { command("later").save(c); });
    EXPECT_THROW(database.exportDatabase(destination), fs::filesystem_error);
    EXPECT_EQ(readFile(destination), before);
    // SQLite accepts an empty file as a new database, so this checks that the mere existence of
    // the destination is enough to refuse it.
    fs::path empty = writeFile(env.root() / "out" / "empty.sqlite", "");
    EXPECT_THROW(database.exportDatabase(empty), fs::filesystem_error);

    // A null queue stands for a catalogue that never opened.
    CatalogueDatabase closed(location(), nullptr);
    try {
        closed.exportDatabase(env.root() / "out" / "other.sqlite");
        FAIL() << "export without a catalogue should fail";
    } catch (const CatalogueDatabaseError& error) {
        EXPECT_EQ(error.kind(), CatalogueDatabaseError::Kind::notInitialized);
        EXPECT_STREQ(error.what(), "Database has not been initialized");
    }
    EXPECT_FALSE(fs::exists(env.root() / "out" / "other.sqlite"));
    EXPECT_EQ(CatalogueDatabase::exportFileName().rfind("runyard-export-", 0), 0u);
    // The date has a fixed width, so the length can be checked whatever the day.
    EXPECT_EQ(CatalogueDatabase::exportFileName().size(),
              std::string("runyard-export-2024-01-01.sqlite").size());
}

// Each test starts with one command named "current". It shows whether the catalogue in use was
// replaced, since the other sources hold differently named commands or are made so that a restore
// can be told apart.
class RestoreTest : public CatalogueTest {
  protected:
    void SetUp() override {
        database.emplace(openCatalogue());
        database->write([](db::Connection& c) { command("current").save(c); });
    }
    std::vector<std::string> currentNames() {
        return names(database->read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); }));
    }
    std::vector<fs::path> backups() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(storage()))
            if (entry.path().filename().string().rfind("runyard-backup-", 0) == 0)
                found.push_back(entry.path());
        return found;
    }
    std::vector<std::string> storageListing() {
        std::vector<std::string> listing;
        for (const auto& entry : fs::directory_iterator(storage()))
            listing.push_back(entry.path().filename());
        // A directory iterator gives no fixed order, so two listings can be compared only once
        // sorted.
        std::sort(listing.begin(), listing.end());
        return listing;
    }
    // A catalogue elsewhere holding one command.
    fs::path otherCatalogue(const std::string& name) {
        fs::path folder = env.root() / ("other-" + name);
        // The other catalogue is local to this function and is gone when the path is returned, so
        // the caller restores from a file nobody here holds open.
        CatalogueDatabase other(StorageLocation::custom(folder.string()));
        other.write([&](db::Connection& c) { command(name).save(c); });
        return folder / catalogueFileName;
    }
    // Compares the folder listing as well as the commands, so a leftover backup or temporary file
    // counts as a change. Only CatalogueDatabaseError is caught; a case that fails with another
    // type needs its own check.
    void expectRestoreFails(const fs::path& source, CatalogueDatabaseError::Kind kind) {
        auto listing = storageListing();
        try {
            database->restoreDatabase(source);
            ADD_FAILURE() << "restore of " << source << " should fail";
        } catch (const CatalogueDatabaseError& error) {
            EXPECT_EQ(error.kind(), kind) << error.what();
        }
        EXPECT_EQ(currentNames(), std::vector<std::string>{"current"});
        EXPECT_EQ(storageListing(), listing);
    }
    std::optional<CatalogueDatabase> database;
};

TEST_F(RestoreTest, FilesThatAreNotCataloguesChangeNothing) {
    fs::path text = writeFile(env.root() / "notes.sqlite", "plain text, not SQLite");
    expectRestoreFails(text, CatalogueDatabaseError::Kind::invalidDatabase);
    EXPECT_EQ(readFile(text), "plain text, not SQLite");

    // A proper SQLite file this time, but without the catalogue's tables, so it must be told apart
    // by its content and not just its format.
    fs::path otherSqlite = env.root() / "other.sqlite";
    { db::Connection(otherSqlite).execute("CREATE TABLE notes (text TEXT)"); }
    expectRestoreFails(otherSqlite, CatalogueDatabaseError::Kind::invalidDatabase);
    EXPECT_STREQ(CatalogueDatabaseError(CatalogueDatabaseError::Kind::invalidDatabase).what(),
                 "The selected file is not a valid Runyard database");

    // Choosing the catalogue's own file is refused with a kind of its own, before it could be
    // backed up and replaced by itself.
    expectRestoreFails(catalogueFile(), CatalogueDatabaseError::Kind::sameFile);
    // A missing source fails with a DatabaseError, so the helper, which expects the catalogue's
    // own error type, does not fit here.
    EXPECT_THROW(database->restoreDatabase(env.root() / "missing.sqlite"), db::DatabaseError);
    EXPECT_EQ(currentNames(), std::vector<std::string>{"current"});
}

TEST_F(RestoreTest, CatalogueThatCannotBeMigratedChangesNothing) {
    // It has the commands table but no record of its migrations, so the first one collides with it.
    fs::path odd = env.root() / "odd.sqlite";
    {
        db::Connection c(odd);
        c.execute("CREATE TABLE command_configs (id TEXT PRIMARY KEY)");
    }
    auto listing = storageListing();
    EXPECT_THROW(database->restoreDatabase(odd), db::DatabaseError);
    EXPECT_EQ(storageListing(), listing);
    EXPECT_EQ(currentNames(), std::vector<std::string>{"current"});
    // Writing after the failed restore shows that the open queue still works: "current" and the
    // new command make two.
    database->write([](db::Connection& c) { command("still usable").save(c); });
    EXPECT_EQ(currentNames().size(), 2u);
}

TEST_F(RestoreTest, ExportThenRestoreRoundTripsAndKeepsABackup) {
    fs::path exported = env.root() / "saved.sqlite";
    database->exportDatabase(exported);
    // Replaces the content after the export, so that the restored data ("current") and the backup
    // ("changed later") can be told apart.
    database->write([](db::Connection& c) {
        c.execute("DELETE FROM command_configs");
        command("changed later").save(c);
    });
    std::optional<fs::path> backup = database->restoreDatabase(exported);
    // The open queue shows the restored catalogue at once, and a fresh open agrees.
    EXPECT_EQ(currentNames(), std::vector<std::string>{"current"});
    EXPECT_EQ(
        names(openCatalogue().read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); })),
        std::vector<std::string>{"current"});
    ASSERT_TRUE(backup);
    // Exactly one backup exists, and it is the one whose path was returned.
    EXPECT_EQ(backups(), std::vector<fs::path>{*backup});
    EXPECT_EQ(permissionsOf(*backup), fs::perms::owner_read | fs::perms::owner_write);
    db::Connection saved(*backup);
    EXPECT_EQ(saved.scalarText("SELECT name FROM command_configs"), "changed later");
    // SQLite would take a leftover journal as belonging to the new file and could roll old pages
    // back into it.
    EXPECT_FALSE(fs::exists(catalogueFile().string() + "-journal"));
}

TEST_F(RestoreTest, OlderCatalogueIsMigratedOnRestore) {
    fs::path old = env.root() / "old" / "runyard.sqlite";
    std::string processId = Uuid::random().toString();
    writeVersion5Catalogue(old, processId, Uuid::random().toString());
    database->restoreDatabase(old);
    EXPECT_EQ(currentNames(), std::vector<std::string>{"old"});
    database->read([&](db::Connection& c) {
        EXPECT_EQ(db::Migrator::appliedIdentifiers(c), allMigrations);
        // Both rows of the version 5 sidebar arrive in the new table, as they do when such a file
        // is opened directly.
        EXPECT_EQ(c.scalarInt("SELECT COUNT(*) FROM sidebar_items"), 2);
    });
    // The chosen file itself is only read.
    db::Connection source(old);
    // The upgrade drops this table, so finding it here shows that the migrations did not run on
    // the chosen file.
    EXPECT_TRUE(source.tableExists("sidebar_processes"));
}

TEST_F(RestoreTest, BackupNameTakenFailsBeforeAnythingChanges) {
    fs::path other = otherCatalogue("other");
    // Take the backup names of this second and the next, so the restore meets a taken name.
    int64_t now = platform::unixSeconds(platform::now());
    // The backup name carries the time in whole seconds, and the clock may tick over between
    // reading it here and the restore, hence two names.
    for (int64_t s : {now, now + 1})
        writeFile(storage() / ("runyard-backup-" + std::to_string(s) + ".sqlite"), "taken");
    // Listed after the two files are written, so they do not count as a change.
    auto listing = storageListing();
    EXPECT_THROW(database->restoreDatabase(other), fs::filesystem_error);
    EXPECT_EQ(currentNames(), std::vector<std::string>{"current"});
    EXPECT_EQ(storageListing(), listing);
}

TEST_F(RestoreTest, RestoreWithoutACatalogueOrAQueue) {
    fs::path other = otherCatalogue("restored");
    // No catalogue file yet: nothing to back up.
    database.reset();
    // The fixture's catalogue is let go first, so that it does not keep the removed file open.
    fs::remove(catalogueFile());
    CatalogueDatabase fresh(location(), nullptr);
    // An empty result means that no backup was made; the restore itself succeeds, and the queue
    // that was null now exists.
    EXPECT_FALSE(fresh.restoreDatabase(other));
    EXPECT_TRUE(backups().empty());
    ASSERT_TRUE(fresh.dbQueue());
    EXPECT_EQ(names(fresh.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); })),
              std::vector<std::string>{"restored"});

    // A catalogue that did not open (not SQLite): it is kept as the backup and replaced.
    fs::remove(catalogueFile());
    writeFile(catalogueFile(), "broken");
    // A journal left beside the broken file must not survive, or it would stand next to the
    // restored catalogue under the matching name.
    writeFile(catalogueFile().string() + "-journal", "stale journal");
    CatalogueDatabase broken(location(), nullptr);
    auto backup = broken.restoreDatabase(other);
    ASSERT_TRUE(backup);
    // The old file is kept byte for byte, which works even though SQLite could not read it.
    EXPECT_EQ(readFile(*backup), "broken");
    EXPECT_FALSE(fs::exists(catalogueFile().string() + "-journal"));
    EXPECT_EQ(names(broken.read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); })),
              std::vector<std::string>{"restored"});
}

} // namespace
} // namespace runyard::test
