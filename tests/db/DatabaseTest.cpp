/*
 * Exercises the SQLite layer against real files in a temporary directory: single connections
 * first, then migrations run on a connection, then the queue and the pool, which pass connections
 * to callbacks. Each test declares its TempEnvironment ahead of its databases, so the connections
 * are destroyed before it. The lock tests open several connections on one file and commit from a
 * helper thread after 200 ms, which tells a connection that waits from one that gives up.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <thread>

#include "shared/db/DatabasePool.h"
#include "shared/db/DatabaseQueue.h"
#include "shared/db/Migrator.h"
#include "tests/support/TempEnvironment.h"

using namespace runyard::db;
using runyard::test::TempEnvironment;

TEST(Connection, BindsValuesAndReadsByColumnName) {
    TempEnvironment env;
    Connection db(env.root() / "a.sqlite");
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, note TEXT, score REAL)");
    // Holds a quote, a statement separator, a comment start, a newline, a backslash and a
    // non-ASCII letter. It comes back unchanged only if it travels as a bound value and is not
    // spliced into the SQL.
    const std::string hostile = "x'); DROP TABLE t; --\n\"quoted\" \\ é";
    // The empty optional is stored as NULL, read back below as no value. The id is left out, so
    // SQLite gives the first row 1.
    db.run("INSERT INTO t (name, note, score) VALUES (?, ?, ?)", hostile, std::optional<std::string>(), 2.5);
    Statement s = db.prepare("SELECT * FROM t");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text("name"), hostile);
    EXPECT_FALSE(s.optionalText("note").has_value());
    EXPECT_DOUBLE_EQ(s.real("score"), 2.5);
    EXPECT_EQ(s.int64("id"), 1);
    EXPECT_THROW(s.text("missing"), DatabaseError);
    EXPECT_FALSE(s.step());
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t"), 1);

    struct stat info {};
    ASSERT_EQ(stat((env.root() / "a.sqlite").c_str(), &info), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Connection, RejectsFilesThatAreNotDatabases) {
    TempEnvironment env;
    // SQLite opens files lazily and reads the header only when first used, so the constructor has
    // to touch the content for the error to surface there.
    auto file = runyard::test::writeFile(env.root() / "text.sqlite", std::string(4096, 'x'));
    try {
        Connection db(file);
        FAIL() << "opened a text file";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_NOTADB);
    }
    // The refused open must leave the file byte for byte as it was.
    EXPECT_EQ(runyard::test::readFile(file), std::string(4096, 'x'));
    OpenOptions missing;
    missing.create = false;
    EXPECT_THROW(Connection(env.root() / "none.sqlite", missing), DatabaseError);
}

TEST(Connection, TransactionsRollBackOnErrorAndNest) {
    TempEnvironment env;
    Connection db(env.root() / "a.sqlite");
    db.execute("CREATE TABLE t (v INTEGER UNIQUE)");
    // The second insert breaks the UNIQUE rule. The exception leaves the callback, so the first
    // insert is undone too and the count below is 0.
    EXPECT_THROW(db.transaction([&] {
        db.run("INSERT INTO t VALUES (1)");
        db.run("INSERT INTO t VALUES (1)");
    }),
                 DatabaseError);
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t"), 0);
    db.transaction([&] {
        db.run("INSERT INTO t VALUES (2)");
        try {
            // The duplicate fails in the inner transaction only. Because the error is caught
            // inside the outer callback, the outer one still commits its own row, giving a count
            // of 1.
            db.transaction([&] { db.run("INSERT INTO t VALUES (2)"); });
        } catch (const DatabaseError&) {
        }
    });
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM t"), 1);
    EXPECT_FALSE(db.inTransaction());
}

TEST(Connection, BusyTimeoutWaitsForAnotherWriter) {
    TempEnvironment env;
    auto file = env.root() / "busy.sqlite";
    Connection holder(file);
    holder.execute("CREATE TABLE t (v)");
    OpenOptions immediate;
    Connection impatient(file, immediate);
    OpenOptions patient;
    patient.busyTimeoutMs = 5000;
    Connection waiting(file, patient);

    // IMMEDIATE takes the write lock now, where a plain BEGIN would take it only at the first
    // write.
    holder.execute("BEGIN IMMEDIATE");
    // The commit comes from a thread that has not started yet, so no finite wait could make this
    // write succeed.
    EXPECT_THROW(impatient.run("INSERT INTO t VALUES (1)"), DatabaseError);
    std::thread release([&] {
        // Far shorter than the 5000 ms the waiting connection allows, so its insert can meet the
        // lock and still succeed. Until the join, only this thread may use the holder.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.execute("COMMIT");
    });
    EXPECT_NO_THROW(waiting.run("INSERT INTO t VALUES (2)"));
    release.join();
}

// Two processes opening the same new file switch it to a write-ahead log at once: the one that asks
// for the write lock while the other holds it fails at once (SQLite calls no busy handler when a reader
// wants to write), unless the switch waits itself.
TEST(Connection, SwitchingToWalWaitsForAnotherWriter) {
    TempEnvironment env;
    auto file = env.root() / "fresh.sqlite";
    Connection holder(file);
    holder.execute("CREATE TABLE t (v)");
    Connection impatient(file);
    OpenOptions patient;
    patient.busyTimeoutMs = 5000;
    Connection waiting(file, patient);

    holder.execute("BEGIN IMMEDIATE");
    try {
        impatient.enterWalMode();
        ADD_FAILURE() << "switched while another connection held the write lock";
    } catch (const DatabaseError& error) {
        // The code is checked as well, since some other DatabaseError would not show that the lock
        // was the cause.
        EXPECT_EQ(error.code(), SQLITE_BUSY);
    }
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.execute("COMMIT");
    });
    EXPECT_NO_THROW(waiting.enterWalMode());
    release.join();
    // WAL mode is stored in the database file, so the switch made by one connection also holds for
    // the others.
    EXPECT_EQ(waiting.scalarText("PRAGMA journal_mode"), "wal");
    EXPECT_NO_THROW(impatient.enterWalMode()); // already in WAL mode: nothing to wait for

    // A pool's writer switches its file the same way.
    Connection poolHolder(env.root() / "pool.sqlite");
    // The table is created in its own implicit transaction. The BEGIN then stays open after the
    // call, so the pool built below meets a held write lock.
    poolHolder.execute("CREATE TABLE t (v); BEGIN IMMEDIATE");
    std::thread releasePool([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        poolHolder.execute("COMMIT");
    });
    std::unique_ptr<DatabasePool> pool;
    EXPECT_NO_THROW(pool = std::make_unique<DatabasePool>(env.root() / "pool.sqlite"));
    // Joined ahead of the ASSERT, which returns from the test on failure: destroying a std::thread
    // that is still joinable ends the process.
    releasePool.join();
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->writeWithoutTransaction([](Connection& c) { return c.scalarText("PRAGMA journal_mode"); }),
              "wal");
}

TEST(Migrator, AppliesEachMigrationOnceInOrderWithItsRecord) {
    TempEnvironment env;
    auto file = env.root() / "m.sqlite";
    // Kept outside the database, so it also remembers the bodies whose changes were rolled back.
    std::vector<std::string> ran;
    Migrator migrator;
    migrator.registerMigration("v1_create", [&](Connection& c) {
        ran.push_back("v1");
        c.execute("CREATE TABLE t (v)");
    });
    // Creating u succeeds before the insert into a missing table fails. SQLite can roll back
    // schema changes, which is what lets u disappear again.
    migrator.registerMigration("v2_fail", [&](Connection& c) {
        ran.push_back("v2");
        c.execute("CREATE TABLE u (v)");
        c.execute("INSERT INTO nowhere VALUES (1)");
    });
    {
        Connection db(file);
        EXPECT_THROW(migrator.migrate(db), DatabaseError);
        // The first migration stays applied and recorded although the second failed, so a later
        // run can resume from there.
        EXPECT_EQ(Migrator::appliedIdentifiers(db), std::vector<std::string>{"v1_create"});
        EXPECT_FALSE(db.tableExists("u")); // the failed migration left nothing behind
        EXPECT_FALSE(migrator.hasCompletedMigrations(db));
    }
    Migrator fixed;
    // Same identifiers, other bodies. The first is already recorded in the file, so "v1 again"
    // must not appear in the list.
    fixed.registerMigration("v1_create", [&](Connection&) { ran.push_back("v1 again"); });
    fixed.registerMigration("v2_fail", [&](Connection& c) {
        ran.push_back("v2 fixed");
        c.execute("CREATE TABLE u (v)");
    });
    Connection db(file);
    fixed.migrate(db);
    // The second call finds both identifiers recorded and runs nothing, which is why "v2 fixed" is
    // listed once.
    fixed.migrate(db);
    EXPECT_EQ(ran, (std::vector<std::string>{"v1", "v2", "v2 fixed"}));
    EXPECT_TRUE(fixed.hasCompletedMigrations(db));
}

TEST(DatabaseQueueAndPool, SerializeWritesAndReadBesideTheWriter) {
    TempEnvironment env;
    DatabaseConfiguration config;
    int prepared = 0;
    config.prepareConnection = [&](Connection& c) {
        ++prepared;
        c.execute("PRAGMA foreign_keys = ON");
    };
    DatabaseQueue queue(env.root() / "q.sqlite", config);
    queue.writeWithoutTransaction([](Connection& c) { c.execute("CREATE TABLE t (v)"); });
    std::vector<std::thread> threads;
    // Four threads insert 50 rows each, so 200 rows show that no write was lost. The values do not
    // overlap: 0 to 49, 100 to 149 and so on.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int j = 0; j < 50; ++j)
                queue.write([&](Connection& c) { c.run("INSERT INTO t VALUES (?)", i * 100 + j); });
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(queue.read([](Connection& c) { return c.scalarInt("SELECT count(*) FROM t"); }), 200);
    // One call of the hook for all those threads means that the queue works on a single
    // connection.
    EXPECT_EQ(prepared, 1);

    DatabasePool pool(env.root() / "p.sqlite", config, 2);
    EXPECT_EQ(pool.writeWithoutTransaction([](Connection& c) { return c.scalarText("PRAGMA journal_mode"); }),
              "wal");
    // Asked for no wait, its connections still wait out each other's locks (a reader beginning its
    // snapshot can make the writer's BEGIN fail at once otherwise).
    EXPECT_GE(pool.writeWithoutTransaction([](Connection& c) { return *c.scalarInt("PRAGMA busy_timeout"); }),
              DatabasePool::minimumBusyTimeoutMs);
    EXPECT_GE(pool.read([](Connection& c) { return *c.scalarInt("PRAGMA busy_timeout"); }),
              DatabasePool::minimumBusyTimeoutMs);
    pool.write([](Connection& c) { c.execute("CREATE TABLE t (v)"); });
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int j = 0; j < 200; ++j)
            pool.write([&](Connection& c) { c.run("INSERT INTO t VALUES (?)", j); });
        // Set after the last write has returned. The loop below may still stop before it sees all
        // the rows, so the exact count is checked after the join.
        stop = true;
    });
    int64_t last = 0;
    while (!stop) {
        int64_t n = pool.read([](Connection& c) { return *c.scalarInt("SELECT count(*) FROM t"); });
        EXPECT_GE(n, last); // snapshots only move forward
        last = n;
    }
    writer.join();
    EXPECT_EQ(pool.read([](Connection& c) { return c.scalarInt("SELECT count(*) FROM t"); }), 200);
}
