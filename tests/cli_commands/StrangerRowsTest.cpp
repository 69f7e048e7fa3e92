// Registry rows that no live process proves to be a run (stale, from an earlier boot, forged): the tool
// neither shows them running nor stops anything for them, and they hold up neither a start nor a stop.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>

#include "shared/db/Connection.h"
#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunMembership.h"
#include "shared/platform/RunSession.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/RuntimeDirectory.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/cli_supervision/CliProcessSupport.h"

extern char** environ;

namespace runyard::test {
namespace {

using nlohmann::json;

// `setsid sh -c 'sleep … & exit'`: a session whose leader has gone and whose one member lives on.
struct LeaderlessSession {
    pid_t sid = 0;
    int64_t leaderStart = 0;
    pid_t member = 0;
    explicit LeaderlessSession(const std::string& sleepLength) {
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        std::string shell = "/bin/sh", flag = "-c", text = "sleep " + sleepLength + " & exit";
        char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
        EXPECT_EQ(posix_spawn(&sid, shell.c_str(), nullptr, &attributes, argv, environ), 0);
        posix_spawnattr_destroy(&attributes);
        leaderStart = platform::processStartTime(sid).value_or(0);
        waitpid(sid, nullptr, 0);
        const auto members = platform::sessionMembers(sid, 0);
        EXPECT_EQ(members.size(), 1u);
        if (!members.empty()) member = members[0];
    }
    ~LeaderlessSession() {
        if (member > 0) ::kill(member, SIGKILL);
    }
};

// A live `sleep` in a session of its own, as a run's leaf would be, that carries no run token.
struct SleepingStranger {
    pid_t pid = 0;
    int64_t start = 0;
    explicit SleepingStranger(const std::string& sleepLength, const std::string& token = {}) {
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        std::string program = "/bin/sleep";
        char* argv[] = {program.data(), const_cast<char*>(sleepLength.c_str()), nullptr};
        std::vector<std::string> entries{"PATH=/usr/bin:/bin"};
        if (!token.empty()) entries.push_back(std::string(platform::runTokenVariable) + "=" + token);
        std::vector<char*> environment;
        for (auto& entry : entries)
            environment.push_back(entry.data());
        environment.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, environment.data()), 0);
        posix_spawnattr_destroy(&attributes);
        // Started once it runs `sleep` with the environment given.
        for (int i = 0; i < 500 && platform::commandLineOf(pid).find(sleepLength) == std::string::npos; ++i)
            usleep(10000);
        start = platform::processStartTime(pid).value_or(0);
    }
    ~SleepingStranger() {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    bool runs() const {
        const auto stat = platform::readProcessFile(pid, "stat").value_or("");
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && std::string("SRD").find(stat[close + 2]) != std::string::npos;
    }
};

platform::Timestamp bootTime() {
    return platform::Timestamp(std::chrono::seconds(platform::bootTimeSeconds().value_or(0)));
}

// Rows that no process proves, against live strangers: a stale row whose ids a later session got
// (a session whose leader died, with the leader's or an older start time), a row written before the
// boot whose leaf id and start second a process of this boot has, with and without a token, and a row
// whose token no process carries. None is a run: `status`, `wait`, `start` and `stop` see none, the first
// look removes them, and nobody is signalled.
TEST_F(CliTest, RowsThatNoProcessProvesAreNeitherRunningNorStoppedAndBlockNoStart) {
    LeaderlessSession leaderless(ownDigits("344"));
    ASSERT_GT(leaderless.member, 0);
    SleepingStranger stranger(ownDigits("345"));
    ASSERT_GT(stranger.start, 0);
    newCommand({"--name", "Daemon", "--command", "exec sleep " + ownDigits("346")});
    db::Connection catalogue(env.dataHome() / "Runyard" / "runyard.sqlite");
    const auto commandId = catalogue.scalarText("SELECT id FROM command_configs WHERE name = 'Daemon'");
    ASSERT_TRUE(commandId);

    RuntimeRegistry registry(runtimeFilePath(runtimeRegistryFileName));
    struct Shape {
        const char* name;
        pid_t id;
        int64_t start;
        platform::Timestamp startedAt;
        std::string token;
    };
    const std::string nobodys = platform::newRunToken();
    const std::vector<Shape> shapes = {
        {"session that outlived its leader, older start", leaderless.sid, leaderless.leaderStart - 100, platform::now(), ""},
        {"session that outlived its leader", leaderless.sid, leaderless.leaderStart, platform::now(), nobodys},
        {"written before the boot", stranger.pid, stranger.start, bootTime() - std::chrono::hours(30), nobodys},
        {"written before the boot, no token", stranger.pid, stranger.start, bootTime() - std::chrono::hours(30), ""},
        {"token nobody carries", stranger.pid, stranger.start, platform::now(), nobodys},
    };
    // Each shape as a run of the saved command and as an ad-hoc run, for the tool and for the app.
    auto forge = [&] {
        for (const auto& shape : shapes)
            for (bool saved : {true, false})
                for (const char* source : {"cli", "app"}) {
                    RuntimeInstance row;
                    row.instanceId = platform::Uuid::random().toString();
                    if (saved) row.commandId = *commandId;
                    row.slug = saved ? "daemon" : "stray";
                    row.displayName = shape.name;
                    row.leafPid = row.pgid = row.managerPid = shape.id;
                    row.source = source;
                    row.startedAt = shape.startedAt;
                    row.startTvsec = row.managerStartTvsec = shape.start;
                    row.runToken = shape.token;
                    registry.saveInstance(row);
                }
    };
    auto rowsLeft = [&] {
        return registry.dbQueue().read(
            [](db::Connection& c) { return c.scalarInt("SELECT count(*) FROM runtime_instances").value_or(-1); });
    };

    forge();
    EXPECT_EQ(statusAll(), json::array());
    EXPECT_EQ(rowsLeft(), 0); // the first look removed them
    forge();
    EXPECT_EQ(cli({"status", "daemon"}).exitCode, 204);
    EXPECT_EQ(cli({"status", "stray"}).exitCode, 44);
    forge();
    EXPECT_EQ(cli({"wait", "daemon", "--timeout", "0.5"}).exitCode, 124);
    EXPECT_EQ(cli({"wait", "daemon", "--for", "stopped", "--timeout", "5"}).exitCode, 0);
    forge();
    auto stopOne = cli({"stop", "daemon"});
    EXPECT_EQ(stopOne.exitCode, 204) << stopOne.out << stopOne.err;
    EXPECT_EQ(cli({"stop", "stray"}).exitCode, 44);
    EXPECT_EQ(rowsLeft(), 0);
    // Any number of them cost a stop of everything no wait: it finds nothing to stop.
    forge();
    forge();
    auto stopAll = cli({"stop", "--all"}, {}, {}, 30);
    EXPECT_EQ(stopAll.exitCode, 0) << stopAll.out << stopAll.err;
    EXPECT_EQ(stopAll.out, "0 processes stopped.\n");
    EXPECT_EQ(rowsLeft(), 0);
    // The command starts beside them, and a stop ends only its own run.
    forge();
    auto start = cli({"start", "daemon"});
    ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
    ASSERT_TRUE(eventually([&] { return cli({"status", "daemon"}).exitCode == 0; }));
    EXPECT_EQ(statusAll().size(), 1u);
    auto stopStarted = cli({"stop", "daemon", "--json"});
    EXPECT_EQ(stopStarted.exitCode, 0) << stopStarted.out << stopStarted.err;
    EXPECT_EQ(json::parse(stopStarted.out)["stopped"].size(), 1u) << stopStarted.out;
    EXPECT_TRUE(sleepsMarked(ownDigits("346")).empty());

    EXPECT_TRUE(platform::processExists(leaderless.member));
    EXPECT_TRUE(stranger.runs());
}

// A run whose row dates from long before the boot (the clock was behind when it was written) is up no
// longer than the machine, and its uptime never runs into the next column.
TEST_F(CliTest, UptimeIsNeverLongerThanTheMachineHasBeenUp) {
    const std::string token = platform::newRunToken();
    SleepingStranger run(ownDigits("347"), token);
    RuntimeRegistry registry(runtimeFilePath(runtimeRegistryFileName));
    RuntimeInstance row;
    row.instanceId = platform::Uuid::random().toString();
    row.slug = "early";
    row.displayName = "Early";
    row.leafPid = row.pgid = run.pid;
    row.source = "cli";
    row.startedAt = platform::Timestamp(std::chrono::hours(24 * 365)); // 1971
    row.startTvsec = run.start;
    row.runToken = token;
    registry.saveInstance(row);

    const auto machineUp = std::chrono::duration_cast<std::chrono::seconds>(platform::now() - bootTime()).count();
    auto listed = statusAll();
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    const int64_t uptime = listed[0]["instances"][0]["uptimeSeconds"];
    EXPECT_LE(uptime, machineUp + 5);

    for (const std::vector<std::string>& args : {std::vector<std::string>{"status"}, {"status", "early"}}) {
        auto table = cli(args);
        ASSERT_EQ(table.exitCode, 0) << table.err;
        // The row's line: its columns apart, the uptime in whole hours at most the machine's.
        const auto at = table.out.find(std::to_string(run.pid));
        ASSERT_NE(at, std::string::npos) << table.out;
        const auto lineStart = table.out.rfind('\n', at) + 1;
        std::istringstream line(table.out.substr(lineStart, table.out.find('\n', at) - lineStart));
        std::vector<std::string> columns;
        for (std::string column; line >> column;)
            columns.push_back(column);
        ASSERT_EQ(columns.size(), args.size() == 1 ? 5u : 4u) << table.out;
        EXPECT_EQ(columns.back(), "cli") << table.out;
        const std::string shownUptime = columns[args.size() == 1 ? 3 : 1];
        const auto hours = shownUptime.find('h') == std::string::npos ? 0 : std::stoll(shownUptime);
        EXPECT_LE(hours, machineUp / 3600) << table.out;
    }
}

} // namespace
} // namespace runyard::test
