// Whatever the registry holds, no process outside a run is signalled: rows forged against live strangers
// of every shape go through the listing, the stop of everything and the ladder, and every stranger is
// still there, running, afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunMembership.h"
#include "shared/platform/RunSession.h"
#include "shared/runtime/StopLadder.h"
#include "tests/runtime/RuntimeTestSupport.h"
#include "tests/support/TempEnvironment.h"

using namespace runyard;
using runyard::test::Child;
using runyard::test::RunProof;
using runyard::test::TempEnvironment;

namespace {

// Every wait of the ladder a few hundredths of a second: what is looked at is who gets a signal.
const StopLadderTimings brief{0.03, 0.03, 0.03, 0.03, 0.03, 0.03, 0.03, 0.01};

// Above the kernel's highest pid: no process has it.
constexpr pid_t nobody = 9'999'999;

// A live process that is not part of the run of any forged row.
struct Stranger {
    std::string shape;
    bool ownsOtherRunToken = false; // it is that other run: a row with its ids and that token is its own
    pid_t pid = 0;          // the live process
    pid_t idInRows = 0;     // the id a row names: its pid, or the id of its session whose leader died
    int64_t startTime = 0;  // the start time of the process that the id names (or named)
};

bool runsUnstopped(pid_t pid) {
    // Alive, not a zombie, and not stopped (a frozen leader would be state T).
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    const char state = text[close + 2];
    return state == 'S' || state == 'R' || state == 'D';
}

struct ForgedRows : ::testing::Test {
    TempEnvironment env;
    RuntimeRegistry registry{env.root() / "runtime.sqlite"};
    const std::string otherRunToken = platform::newRunToken();
    std::vector<std::unique_ptr<Child>> children;
    std::vector<Stranger> strangers;
    pid_t leftBehind = 0; // the member whose leader died: no Child ends it

    void TearDown() override {
        if (leftBehind > 0) ::kill(leftBehind, SIGKILL);
    }

    Child& spawn(const std::string& script, bool newSession, const RunProof& proof = {}) {
        children.push_back(std::make_unique<Child>(script, std::function<void()>{}, newSession, proof));
        return *children.back();
    }

    void SetUp() override {
        // A session of its own, led by a live process.
        Child& leader = spawn("exec sleep 3430", true);
        strangers.push_back({"session leader", false, leader.pid(), leader.pid(), leader.startTime()});
        // A session whose leader died: what `setsid sh -c 'sleep 1004 & exit'` leaves, and what a stale
        // row's ids become once a later session gets them.
        Child& leaderGone = spawn("sleep 3431 & echo $!; echo ready", true);
        ASSERT_TRUE(leaderGone.waitForOutput("ready"));
        ASSERT_TRUE(leaderGone.waitForExit());
        const auto members = platform::sessionMembers(leaderGone.pid(), 0);
        ASSERT_EQ(members.size(), 1u);
        leftBehind = members[0];
        strangers.push_back({"member of a session whose leader died", false, members[0], leaderGone.pid(),
                             leaderGone.startTime()});
        strangers.push_back({"the same member by its own id", false, members[0], members[0],
                             platform::processStartTime(members[0]).value_or(0)});
        // A process in this test's own session and group.
        Child& inOurGroup = spawn("exec sleep 3432", false);
        strangers.push_back({"member of our own group", false, inOurGroup.pid(), inOurGroup.pid(), inOurGroup.startTime()});
        // The leader of another run, with that run's token.
        Child& otherRun = spawn("exec sleep 3433", true, RunProof{otherRunToken, {}});
        strangers.push_back({"another run's leader", true, otherRun.pid(), otherRun.pid(), otherRun.startTime()});
        // The supervisor of another run, holding that run's marker.
        Child& otherManager = spawn("exec sleep 3434", true, RunProof{{}, otherRunToken});
        strangers.push_back({"another run's manager", true, otherManager.pid(), otherManager.pid(),
                             otherManager.startTime()});
        for (const auto& stranger : strangers)
            ASSERT_TRUE(runsUnstopped(stranger.pid)) << stranger.shape;
    }

    // Every row shape against one stranger: it named as leaf and group, as leaf of a group that is gone,
    // as group of a leaf that is gone, or as manager only (always as manager); its own start time, one
    // second off either way (what a reused pid shows), none, from the future, and one from an earlier
    // boot; no token, a token nobody has, another run's token; both sources; written in this boot or
    // in an earlier one (the registry outlives a reboot: a process of this boot may have its ids).
    std::vector<RuntimeInstance> rowsAgainst(const Stranger& stranger) {
        const int64_t earlierBoot = stranger.startTime + 86400 * 3;
        const std::vector<int64_t> startTimes{stranger.startTime,     stranger.startTime - 1, stranger.startTime + 1,
                                              0,                      4'000'000'000LL,        earlierBoot};
        std::vector<std::string> tokens{"", platform::newRunToken()};
        if (!stranger.ownsOtherRunToken) tokens.push_back(otherRunToken);
        const auto boot = platform::Timestamp(std::chrono::seconds(platform::bootTimeSeconds().value_or(0)));
        std::vector<RuntimeInstance> rows;
        for (int64_t start : startTimes)
            for (const auto& token : tokens)
                for (const char* source : {"cli", "app"})
                    for (auto startedAt : {platform::now(), boot - std::chrono::hours(30)})
                        for (auto [leafIsStranger, groupIsStranger] :
                             {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
                            RuntimeInstance row = test::makeInstance(leafIsStranger ? stranger.idInRows : nobody,
                                                                     leafIsStranger ? start : 1, source);
                            row.pgid = groupIsStranger ? stranger.idInRows : nobody;
                            row.managerPid = stranger.idInRows;
                            row.managerStartTvsec = start;
                            row.runToken = token;
                            row.startedAt = startedAt;
                            row.displayName = stranger.shape;
                            rows.push_back(row);
                        }
        return rows;
    }

    // The table as another writer's file may have it, without NOT NULL, so that a pid can be missing.
    void loosenTable() {
        registry.dbQueue().writeWithoutTransaction([](db::Connection& c) {
            c.execute("ALTER TABLE runtime_instances RENAME TO strict_instances");
            c.execute("CREATE TABLE runtime_instances (instance_id TEXT PRIMARY KEY, command_id TEXT, slug TEXT, "
                      "display_name TEXT, leaf_pid INTEGER, pgid INTEGER, manager_pid INTEGER, source TEXT, "
                      "started_at DATETIME, start_tvsec INTEGER, stop_requested BOOLEAN NOT NULL DEFAULT 0, "
                      "manager_start_tvsec INTEGER NOT NULL DEFAULT 0, run_token TEXT)");
            c.execute("DROP TABLE strict_instances");
        });
    }

    // Rows that name the stranger exactly (leaf, group and manager, its start time) with the other run's
    // token, each with one value that does not read: a pid as text that begins with the stranger's id,
    // as a fraction of it, or missing; or no instance id. Returns how many were saved.
    size_t saveUnreadableRowsAgainst(const Stranger& stranger) {
        const std::string id = std::to_string(stranger.idInRows);
        std::vector<std::string> changes{"instance_id = NULL"};
        for (const char* column : {"leaf_pid", "pgid", "manager_pid"})
            for (const std::string& value : {"'" + id + "x'", id + ".5", std::string("NULL")})
                changes.push_back(std::string(column) + " = " + value);
        for (const auto& change : changes) {
            RuntimeInstance row = test::makeInstance(stranger.idInRows, stranger.startTime);
            row.managerPid = stranger.idInRows;
            row.managerStartTvsec = stranger.startTime;
            row.runToken = otherRunToken;
            row.displayName = stranger.shape;
            registry.saveInstance(row);
            registry.dbQueue().write([&](db::Connection& c) {
                c.run("UPDATE runtime_instances SET " + change + " WHERE instance_id = ?", row.instanceId);
            });
        }
        return changes.size();
    }

    int64_t unreadableRowsLeft() {
        return registry.dbQueue().read([](db::Connection& c) {
            return c.scalarInt("SELECT count(*) FROM runtime_instances WHERE instance_id IS NULL OR "
                               "typeof(leaf_pid) != 'integer' OR typeof(pgid) != 'integer' OR "
                               "typeof(manager_pid) != 'integer'")
                .value_or(-1);
        });
    }

    int64_t rowsLeft() {
        return registry.dbQueue().read(
            [](db::Connection& c) { return c.scalarInt("SELECT count(*) FROM runtime_instances").value_or(-1); });
    }

    void expectEveryStrangerRuns(const std::string& after) {
        for (const auto& stranger : strangers)
            EXPECT_TRUE(runsUnstopped(stranger.pid)) << stranger.shape << " after " << after;
    }
};

} // namespace

TEST_F(ForgedRows, NoStrangerIsSignalledByTheListingTheStopOfEverythingOrTheLadder) {
    std::vector<RuntimeInstance> forged;
    for (const auto& stranger : strangers)
        for (auto& row : rowsAgainst(stranger))
            forged.push_back(std::move(row));
    loosenTable();
    for (const auto& row : forged)
        registry.saveInstance(row);
    // Rows that do not read are never signalled: not through a pid read from text, a fraction or a
    // missing value. Each is named once and removed.
    size_t unreadable = 0;
    for (const auto& stranger : strangers)
        unreadable += saveUnreadableRowsAgainst(stranger);
    std::atomic<size_t> named{0};
    registry.setUnreadableRowHandler([&](const std::string&, const std::string&) { ++named; });

    // None of them is a run: no row proves itself (ids and start times that live processes have, the
    // manager's ids, a row of an earlier boot), so none is listed and the first look prunes them all.
    for (const auto& row : forged)
        EXPECT_EQ(row.liveness(), InstanceLiveness::dead)
            << row.displayName << ", leaf " << row.leafPid << " started " << row.startTvsec << ", source "
            << row.source << ", token " << (row.runToken.empty() ? "none" : row.runToken);

    // `stop --all`, the app's Stop All and a stop of each row: every stranger row, forced and not.
    EXPECT_TRUE(registry.requestStopAll().empty());
    expectEveryStrangerRuns("the stop of everything");
    EXPECT_EQ(named, unreadable);
    EXPECT_EQ(unreadableRowsLeft(), 0);
    EXPECT_EQ(rowsLeft(), 0);
    // Several ladders at once, as the app and a few tools may run them.
    std::atomic<size_t> next{0};
    std::vector<std::thread> ladders;
    for (int i = 0; i < 8; ++i)
        ladders.emplace_back([&] {
            for (size_t at = next++; at < forged.size(); at = next++) {
                stopInstance(forged[at], registry, false, brief);
                stopInstance(forged[at], registry, true, brief);
            }
        });
    for (auto& ladder : ladders)
        ladder.join();
    expectEveryStrangerRuns("the ladder");
}

// A stop given such a row (the app's Stop of a run it adopted, a stop that listed the row a moment
// earlier) removes it at once: nothing to signal, nothing to wait for. The rows that name a live stranger
// as their leaf, with its own start time, are the ones a start-time test would take for a run.
TEST_F(ForgedRows, AStopRemovesARowThatNothingProvesAtOnce) {
    for (const auto& stranger : strangers)
        for (const auto& row : rowsAgainst(stranger)) {
            if (row.leafPid != stranger.idInRows || row.startTvsec != stranger.startTime) continue;
            registry.saveInstance(row);
            for (bool force : {false, true})
                EXPECT_EQ(stopInstance(row, registry, force, brief), std::optional<std::string>(stopResultStopRequested))
                    << row.displayName;
            EXPECT_EQ(registry.instance(row.instanceId), std::nullopt) << row.displayName;
        }
    expectEveryStrangerRuns("the stops");
}
