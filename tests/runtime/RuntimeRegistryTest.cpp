/*
 * Runs RuntimeRegistry against real SQLite files and real processes. Tests build rows with
 * makeInstance, save them and read them back by id or through listings. A listing sorts rows by
 * liveness: a leaf proven by its token or by its marked manager, else the marked manager itself,
 * else dead. Dead rows are left out of the answer and deleted when the database takes the write.
 * The opening tests make their own files, while the others get a new registry from
 * RegistryFixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "shared/db/Migrator.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/runtime/RuntimeTestSupport.h"
#include "tests/support/TempEnvironment.h"

using namespace runyard;
using namespace std::chrono_literals;
using runyard::test::Child;
using runyard::test::RunProof;
using runyard::test::makeInstance;
using runyard::test::ownStartTime;
using runyard::test::TempEnvironment;

namespace {

// Members are built in the order declared: the path needs the environment, and the registry opens
// the file at that path. They are destroyed in reverse, so the registry closes before the
// environment goes. GoogleTest builds a new fixture for each test, so rows do not carry over.
struct RegistryFixture : ::testing::Test {
    TempEnvironment env;
    std::filesystem::path path = env.root() / "runtime.sqlite";
    RuntimeRegistry registry{path};

    // A pid that no process has: a child that has exited and been reaped.
    static pid_t deadPid() {
        // The child leaves through _exit, which skips the exit handlers and buffered output it
        // inherited from the test process. Without waitpid it would remain a zombie and its pid
        // would still be taken.
        pid_t pid = fork();
        if (pid == 0) _exit(0);
        waitpid(pid, nullptr, 0);
        return pid;
    }
    // Counts in the table itself, because a listing prunes as it reads and would change the number
    // being checked. The fallback of -1 keeps a missing result apart from an empty table.
    int64_t rowCount() {
        return registry.dbQueue().read([](db::Connection& c) {
            return c.scalarInt("SELECT count(*) FROM runtime_instances").value_or(-1);
        });
    }
};

} // namespace

TEST(RuntimeRegistryOpen, CreatesAPrivateWalFileWithThreeMigrations) {
    TempEnvironment env;
    auto path = env.root() / "runtime.sqlite";
    RuntimeRegistry registry(path);
    registry.dbQueue().read([](db::Connection& c) {
        EXPECT_EQ(c.scalarText("PRAGMA journal_mode"), "wal");
        // The identifiers are compared in order, so a new migration has to be added to this list
        // too.
        EXPECT_EQ(db::Migrator::appliedIdentifiers(c),
                  (std::vector<std::string>{"v1_create_runtime_instances", "v2_create_runtime_exits",
                                            "v3_add_manager_start_tvsec", "v4_add_run_token"}));
        std::vector<std::string> columns;
        db::Statement s = c.prepare("SELECT name FROM pragma_table_info('runtime_instances')");
        while (s.step())
            columns.push_back(s.textAt(0));
        // Version two has 11 columns, and the third and fourth migrations add one each: 11 + 2 =
        // 13. SQLite appends added columns, which is why run_token comes last.
        EXPECT_EQ(columns.size(), 13u);
        EXPECT_EQ(columns.back(), "run_token");
        // A missing index yields no row and so no value, which fails the check.
        for (const char* index : {"index_runtime_instances_on_slug", "index_runtime_exits_on_slug"})
            EXPECT_TRUE(c.scalarInt("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", index));
    });
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Two programs opening a new registry at once: one holds the write lock (switching the file to a
// write-ahead log, or migrating it) when the other asks for it. The second must wait, not fail: a run
// would go unregistered.
TEST(RuntimeRegistryOpen, WaitsForAnotherProgramOpeningTheNewFile) {
    TempEnvironment env;
    auto path = env.root() / "runtime.sqlite";
    db::Connection other(path);
    // The table is created before the transaction begins, so it is already committed when the
    // registry looks. BEGIN IMMEDIATE takes the write lock at once instead of at the first write,
    // so the lock is held before the open below starts.
    other.execute("CREATE TABLE runyard_migrations (identifier TEXT NOT NULL PRIMARY KEY); BEGIN IMMEDIATE");
    // Commits 200 ms later, while the main thread is inside open, so open can only succeed by
    // waiting for the lock.
    std::thread release([&] {
        std::this_thread::sleep_for(200ms);
        other.execute("COMMIT");
    });
    EXPECT_NE(RuntimeRegistry::open(path), nullptr);
    // The join must come before the thread object and the connection it uses are destroyed:
    // destroying a joinable thread ends the process. The check above is an EXPECT so that a
    // failure still reaches this line.
    release.join();
}

TEST(RuntimeRegistryOpen, UpgradesAVersionTwoFileAndRejectsACorruptOne) {
    TempEnvironment env;
    auto path = env.root() / "runtime.sqlite";
    {
        // The inner scope closes this connection before the registry opens the file.
        db::Connection c(path);
        // With the first two migrations recorded as applied, opening has only the third and fourth
        // left to run, on a table that already holds a row.
        c.execute(
            "CREATE TABLE runyard_migrations (identifier TEXT NOT NULL PRIMARY KEY);"
            "INSERT INTO runyard_migrations VALUES ('v1_create_runtime_instances'), "
            "('v2_create_runtime_exits');"
            "CREATE TABLE runtime_instances (instance_id TEXT PRIMARY KEY, command_id TEXT, slug TEXT, "
            "display_name TEXT NOT NULL, leaf_pid INTEGER NOT NULL, pgid INTEGER NOT NULL, manager_pid "
            "INTEGER "
            "NOT NULL, source TEXT NOT NULL, started_at DATETIME NOT NULL, start_tvsec INTEGER NOT NULL, "
            "stop_requested BOOLEAN NOT NULL DEFAULT 0);"
            "CREATE TABLE runtime_exits (key TEXT PRIMARY KEY, command_id TEXT, slug TEXT, display_name TEXT "
            "NOT "
            "NULL, exit_code INTEGER NOT NULL, exited_at DATETIME NOT NULL, instance_id TEXT);"
            "INSERT INTO runtime_instances VALUES ('OLD', NULL, 'web', 'web', 10, 10, 9, 'cli', "
            "'2026-01-01 00:00:00.000', 5, 0)");
    }
    RuntimeRegistry registry(path);
    auto old = registry.instance("OLD");
    ASSERT_TRUE(old);
    // The old row has no manager start second, so the upgrade fills in 0. Liveness takes 0 as not
    // recorded, so such a row cannot be proven by its manager.
    EXPECT_EQ(old->managerStartTvsec, 0);
    EXPECT_EQ(old->slug, "web");

    // These 8192 bytes lack the SQLite header. The constructor reports that by throwing, while
    // open turns the same failure into a null pointer.
    auto corrupt = runyard::test::writeFile(env.root() / "corrupt.sqlite", std::string(8192, 'z'));
    EXPECT_THROW(RuntimeRegistry{corrupt}, db::DatabaseError);
    EXPECT_EQ(RuntimeRegistry::open(corrupt), nullptr);
}

TEST_F(RegistryFixture, SavesReadsAndDeletesInstances) {
    RuntimeInstance row = makeInstance(1234, 77);
    row.managerPid = 99;
    row.managerStartTvsec = 88;
    registry.saveInstance(row);
    EXPECT_EQ(registry.instance(row.instanceId), row);
    EXPECT_EQ(registry.instance("nope"), std::nullopt);

    RuntimeInstance withIds = makeInstance(5, 6);
    withIds.commandId = "CMD";
    withIds.slug = "web";
    registry.saveInstance(withIds);
    EXPECT_EQ(registry.instance(withIds.instanceId), withIds);

    // The insert leaves out display_name, which may not be null. The exception is caught inside
    // the closure, so the surrounding write ends normally.
    registry.dbQueue().write([](db::Connection& c) {
        EXPECT_THROW(
            c.run("INSERT INTO runtime_instances (instance_id, leaf_pid, pgid, manager_pid, source, "
                  "started_at, start_tvsec) VALUES ('X', 1, 1, 1, 'cli', '2026-01-01 00:00:00.000', 1)"),
            db::DatabaseError);
    });
    // The second delete finds no row, and that is not an error.
    registry.deleteInstance(row.instanceId);
    registry.deleteInstance(row.instanceId);
    EXPECT_EQ(registry.instance(row.instanceId), std::nullopt);
}

TEST_F(RegistryFixture, SavingAgainReplacesTheRowButKeepsAStopRequest) {
    RuntimeInstance row = makeInstance(100, 1);
    registry.saveInstance(row);
    // The request marks the stored row and leaves this local copy unmarked, so the relaunched copy
    // made from it carries no stop request. If saving wrote that flag over the stored one, the run
    // would escape its stop.
    registry.requestStop({row});
    RuntimeInstance relaunched = row;
    relaunched.leafPid = 200;
    relaunched.pgid = 200;
    relaunched.startTvsec = 2;
    relaunched.displayName = "renamed";
    registry.saveInstance(relaunched); // saved from a copy read before the stop request
    auto stored = registry.instance(row.instanceId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->leafPid, 200);
    EXPECT_EQ(stored->startTvsec, 2);
    EXPECT_EQ(stored->displayName, "renamed");
    EXPECT_TRUE(stored->stopRequested);
}

// Only the run's token proves a row: a process with the leaf's id and start second (a reused pid, a
// process of a later boot) or the manager's proves nothing unless it carries the token (or, for the
// manager, holds the run's marker).
TEST_F(RegistryFixture, OnlyTheRunsTokenProvesARow) {
    // The leaf is started with the token in its environment, so its pid, start second and token
    // can all be matched against a row.
    Child leaf("exec sleep 60", {}, true, RunProof::freshToken());
    Child stranger("exec sleep 60"); // no token; a child of this process
    const std::string managed = platform::newRunToken();
    platform::RunManagerMarker marker(managed); // this process manages the run with that token
    ASSERT_TRUE(marker.held());
    const int64_t own = ownStartTime();
    // An unreadable boot time falls back to the epoch.
    const auto boot = Timestamp(std::chrono::seconds(platform::bootTimeSeconds().value_or(0)));
    const pid_t gone = deadPid();
    // The defaults describe a row started now with no manager and expected dead, so a case spells
    // out the later fields only where it differs.
    struct Case {
        const char* name;
        int32_t leafPid;
        int64_t startTvsec;
        std::string token;
        int32_t managerPid = 0;
        int64_t managerStartTvsec = 0;
        Timestamp startedAt = platform::now();
        InstanceLiveness expected = InstanceLiveness::dead;
    };
    const std::string nobodys = platform::newRunToken();
    // The start second must match exactly: with the right pid and token, one second more or less
    // is still dead. Pids 0 and -1 mean groups of processes to kill(), so they must not pass as a
    // live leaf. Where leaf and manager are both proven the leaf wins: the stranger under its
    // marked manager reports leafAlive, not managerAlive.
    const std::vector<Case> cases = {
        {"live leaf with the token", leaf.pid(), leaf.startTime(), leaf.token(), 0, 0, platform::now(),
         InstanceLiveness::leafAlive},
        {"reused pid, one second later", leaf.pid(), leaf.startTime() + 1, leaf.token()},
        {"reused pid, one second earlier", leaf.pid(), leaf.startTime() - 1, leaf.token()},
        {"pid 0", 0, 0, leaf.token()},
        {"negative pid", -1, leaf.startTime(), leaf.token()},
        {"gone leaf", gone, leaf.startTime(), leaf.token()},
        {"live leaf, no token in the row", leaf.pid(), leaf.startTime(), ""},
        {"stranger's ids and start second, a token nobody has", stranger.pid(), stranger.startTime(), nobodys},
        {"stranger's ids and start second, no token", stranger.pid(), stranger.startTime(), ""},
        {"stranger's ids and start second, written before the boot", stranger.pid(), stranger.startTime(),
         nobodys, 0, 0, boot - 48h},
        {"stranger's ids as leaf and manager", stranger.pid(), stranger.startTime(), nobodys, stranger.pid(),
         stranger.startTime()},
        {"init's ids and start second", 1, platform::processStartTime(1).value_or(0), nobodys},
        {"gone leaf, manager with the run's marker", gone, 1, managed, getpid(), own, platform::now(),
         InstanceLiveness::managerAlive},
        {"gone leaf, live manager without the marker", gone, 1, nobodys, getpid(), own},
        {"manager not recorded", gone, 1, managed, getpid(), 0},
        {"reused manager pid", gone, 1, managed, getpid(), own + 1},
        // A command that cleared its environment is still its marked manager's child.
        {"leaf without the token, child of the run's marked manager", stranger.pid(), stranger.startTime(), managed,
         getpid(), own, platform::now(), InstanceLiveness::leafAlive},
        {"the same leaf, manager without the marker", stranger.pid(), stranger.startTime(), nobodys, getpid(), own},
    };
    for (const auto& c : cases) {
        RuntimeInstance row = makeInstance(c.leafPid, c.startTvsec);
        row.runToken = c.token;
        row.managerPid = c.managerPid;
        row.managerStartTvsec = c.managerStartTvsec;
        row.startedAt = c.startedAt;
        // The case name is printed on failure, since the rows differ only in numbers and tokens.
        EXPECT_EQ(row.liveness(), c.expected) << c.name;
    }
}

TEST_F(RegistryFixture, ListingPrunesDeadRowsAndFiltersByCommandAndSlug) {
    Child leaf("exec sleep 60", {}, true, RunProof::freshToken());
    RuntimeInstance live = makeInstance(leaf);
    live.commandId = "CMD";
    live.slug = "web";
    RuntimeInstance managed = makeInstance(deadPid(), 1); // its manager (this process) keeps it live
    managed.managerPid = getpid();
    managed.managerStartTvsec = ownStartTime();
    managed.runToken = platform::newRunToken();
    // The marker is held until the end of the test. Released earlier, this row would count as dead
    // and the next listing would prune it.
    platform::RunManagerMarker marker(managed.runToken);
    managed.slug = "web";
    // Two ways of being dead: a pid that has gone and a pid of 0. The second row also carries a
    // stop request, to show that pruning takes the request away with the row.
    RuntimeInstance deadA = makeInstance(deadPid(), 5), deadB = makeInstance(0, 0);
    deadB.stopRequested = true;
    for (const auto& row : {deadA, live, deadB, managed})
        registry.saveInstance(row);

    // Stop-requested rows are read without any liveness test.
    auto flagged = registry.stopRequestedInstances();
    ASSERT_EQ(flagged.size(), 1u);
    EXPECT_EQ(flagged[0].instanceId, deadB.instanceId);

    // The states line up with the returned rows by index, so a caller can aggregate them without
    // testing the processes again.
    std::vector<InstanceLiveness> states;
    auto rows = registry.liveInstances(&states);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], live);
    EXPECT_EQ(rows[1], managed);
    EXPECT_EQ(states, (std::vector<InstanceLiveness>{InstanceLiveness::leafAlive, InstanceLiveness::managerAlive}));
    // Four rows were saved and the listing deleted the two dead ones.
    EXPECT_EQ(rowCount(), 2);
    EXPECT_TRUE(registry.stopRequestedInstances().empty());

    // Command ids match by exact case.
    EXPECT_EQ(registry.instancesForCommand("CMD").size(), 1u);
    EXPECT_TRUE(registry.instancesForCommand("cmd").empty());
    auto adHoc = registry.adHocInstances("web"); // the saved command's row carries the slug too
    ASSERT_EQ(adHoc.size(), 1u);
    EXPECT_EQ(adHoc[0].instanceId, managed.instanceId);

    // No rows means stopped, rows with only a live manager mean restarting, and a single live leaf
    // among them is enough for running.
    EXPECT_EQ(RuntimeRegistry::aggregateState({}), "stopped");
    EXPECT_EQ(RuntimeRegistry::aggregateState({managed}), "restarting");
    EXPECT_EQ(RuntimeRegistry::aggregateState({managed, live, managed}), "running");
    EXPECT_EQ(RuntimeRegistry::aggregateStateOf(states), "running");
}

TEST_F(RegistryFixture, StopRequestsMarkRowsAndNeverCreateThem) {
    EXPECT_TRUE(registry.requestStop({}).empty());
    Child leaf("exec sleep 60", {}, true, RunProof::freshToken());
    RuntimeInstance row = makeInstance(leaf), gone = makeInstance(7, 7);
    registry.saveInstance(row);
    // Both copies come back marked and in the order given, though only one has a row. The other
    // must not be inserted, or a stop aimed at a finished run would bring its row back.
    auto marked = registry.requestStop({gone, row});
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0].instanceId, gone.instanceId);
    EXPECT_TRUE(marked[0].stopRequested && marked[1].stopRequested);
    EXPECT_EQ(registry.instance(gone.instanceId), std::nullopt);
    EXPECT_TRUE(registry.instance(row.instanceId)->stopRequested);

    // A second row for the same process. It has its own instance id, so it stands beside the first
    // instead of replacing it.
    RuntimeInstance other = makeInstance(leaf);
    registry.saveInstance(other);
    auto all = registry.requestStopAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0].stopRequested && all[1].stopRequested);
    EXPECT_EQ(registry.stopRequestedInstances().size(), 2u);
}

TEST_F(RegistryFixture, KeepsTheLastExitPerKey) {
    const Timestamp at = platform::now();
    // The first field is the key. Both exits share it, so the second replaces the first whole, and
    // its missing instance id is kept as missing, not filled from the earlier one.
    RuntimeExit first{"CMD", "CMD", "web", "web", 1, at - 1s, "I1"};
    RuntimeExit second{"CMD", "CMD", "web", "web", 2, at, std::nullopt};
    registry.saveExit(first);
    registry.saveExit(second);
    // The time is the earliest exit that counts, and it is inclusive: an exit at that very moment
    // is found, while asking from 1 ms later finds nothing.
    EXPECT_EQ(registry.latestExit("CMD", at), second);
    EXPECT_EQ(registry.latestExit("CMD", at + 1ms), std::nullopt);
    // The lookup goes by key and not by slug: an hour's margin would let the exit through, but no
    // exit has the key "web".
    EXPECT_EQ(registry.latestExit("web", at - 1h), std::nullopt);
    EXPECT_EQ(registry.dbQueue().read(
                  [](db::Connection& c) { return c.scalarInt("SELECT count(*) FROM runtime_exits"); }),
              1);
}

TEST_F(RegistryFixture, AnUnreadableRowIsNamedOnceAndRemovedWhileTheOthersStay) {
    Child leaf("exec sleep 60", {}, true, RunProof::freshToken());
    // Each damage on a row as live as the good one; what the warning names the row by, and the reason.
    struct Damage {
        const char* change;
        bool idReadable;
        const char* reason;
    };
    // SQLite accepts all four changes: an INTEGER column keeps text it cannot convert, and a TEXT
    // primary key may be null. The damage therefore shows only when a row is read.
    for (const Damage& damage : {Damage{"started_at = 'yesterday'", true, "yesterday"},
                                 Damage{"leaf_pid = 'abc'", true, "leaf_pid"},
                                 Damage{"start_tvsec = 'soon'", true, "start_tvsec"},
                                 Damage{"instance_id = NULL", false, "instance_id"}}) {
        RuntimeInstance good = makeInstance(leaf);
        good.slug = "web";
        RuntimeInstance bad = makeInstance(leaf);
        bad.slug = "web";
        // The stop request puts the damaged row within reach of all three listings called below.
        bad.stopRequested = true;
        registry.saveInstance(good);
        registry.saveInstance(bad);
        registry.dbQueue().write([&](db::Connection& c) {
            c.run(std::string("UPDATE runtime_instances SET ") + damage.change + " WHERE instance_id = ?",
                  bad.instanceId);
        });
        // The handler writes to this round's list, so it is set again in each round.
        std::vector<std::string> named;
        registry.setUnreadableRowHandler(
            [&](const std::string& id, const std::string& reason) { named.push_back(id + " " + reason); });

        // Six listings run in all, yet one warning is expected: the first to meet the row removes
        // it, so the later ones find nothing to name.
        for (int pass = 0; pass < 2; ++pass) {
            auto live = registry.liveInstances();
            ASSERT_EQ(live.size(), 1u) << damage.change;
            EXPECT_EQ(live[0].instanceId, good.instanceId);
            EXPECT_EQ(registry.adHocInstances("web").size(), 1u);
            EXPECT_TRUE(registry.stopRequestedInstances().empty());
        }
        ASSERT_EQ(named.size(), 1u) << damage.change;
        // With a null id there is nothing to name the row by, so a fixed text stands in for it.
        EXPECT_NE(named[0].find(damage.idReadable ? bad.instanceId : "(no instance id)"), std::string::npos)
            << named[0];
        EXPECT_NE(named[0].find(damage.reason), std::string::npos) << named[0];
        EXPECT_NE(named[0].find("removed it from the registry"), std::string::npos) << named[0];
        EXPECT_EQ(rowCount(), 1) << damage.change; // gone, so no later process names it again
        // Empties the table, so that the next round's count of 1 covers only its own rows.
        registry.deleteInstance(good.instanceId);
    }
}

TEST_F(RegistryFixture, DeletesARowOnlyWhileItIsTheRunAsRead) {
    Child leaf("exec sleep 60");
    RuntimeInstance row = makeInstance(leaf.pid(), leaf.startTime());
    registry.saveInstance(row);
    // Same instance id, but a new pid and start second, as when a run is relaunched after someone
    // has read its row.
    RuntimeInstance relaunched = row;
    relaunched.leafPid = getpid();
    relaunched.startTvsec = ownStartTime();
    registry.saveInstance(relaunched);
    // The stored row no longer matches the copy read earlier, so it stays. Deleting by id alone
    // would drop the relaunched run from the registry.
    EXPECT_FALSE(registry.deleteInstanceIfUnchanged(row));
    EXPECT_EQ(rowCount(), 1);
    EXPECT_TRUE(registry.deleteInstanceIfUnchanged(relaunched));
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(RegistryFixture, ListingNeedsNoWrite) {
    Child leaf("exec sleep 60", {}, true, RunProof::freshToken());
    RuntimeInstance live = makeInstance(leaf);
    RuntimeInstance dead = makeInstance(deadPid(), 5);
    registry.saveInstance(live);
    registry.saveInstance(dead);

    // Another writer holds the lock: the listing answers without waiting for it and leaves the prune.
    db::Connection other(path);
    // In write-ahead mode readers carry on beside a writer, so this lock stands in the way of the
    // delete but not of the read.
    other.execute("BEGIN IMMEDIATE");
    auto rows = registry.liveInstances();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].instanceId, live.instanceId);
    other.execute("COMMIT");
    // The dead row was left out of the answer but is still stored, for a later listing to prune.
    EXPECT_EQ(rowCount(), 2);

    // A file that takes no writes (as on a full disk) is listed all the same.
    registry.dbQueue().writeWithoutTransaction([](db::Connection& c) {
        // The trigger makes every delete on this table fail with an error, which the listing has
        // to survive and still return the live row.
        c.execute("CREATE TRIGGER refuse_delete BEFORE DELETE ON runtime_instances "
                  "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    });
    EXPECT_EQ(registry.liveInstances().size(), 1u);
    EXPECT_EQ(rowCount(), 2);
    registry.dbQueue().writeWithoutTransaction(
        [](db::Connection& c) { c.execute("DROP TRIGGER refuse_delete"); });
    // With deletes possible again, the next listing catches up on the prune and the count falls
    // from 2 to 1.
    EXPECT_EQ(registry.liveInstances().size(), 1u);
    EXPECT_EQ(rowCount(), 1);
}
