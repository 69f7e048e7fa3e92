// A stale registry row whose ids a later, unrelated session got: the tool neither shows it running nor
// stops what runs in that session.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "shared/platform/ProcessInfo.h"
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

TEST_F(CliTest, AStaleRowOnASessionThatOutlivedItsLeaderIsNeitherRunningNorStopped) {
    LeaderlessSession stranger(ownDigits("344"));
    ASSERT_GT(stranger.member, 0);

    RuntimeRegistry registry(runtimeFilePath(runtimeRegistryFileName));
    // What a stale row becomes once its ids are reused: leaf, group and manager all the session's id,
    // with an older start time; and the same with the leader's own start time.
    for (int64_t start : {stranger.leaderStart - 100, stranger.leaderStart}) {
        RuntimeInstance row;
        row.instanceId = platform::Uuid::random().toString();
        row.slug = "daemon";
        row.displayName = "Daemon";
        row.leafPid = row.pgid = row.managerPid = stranger.sid;
        row.source = "cli";
        row.startedAt = platform::now();
        row.startTvsec = row.managerStartTvsec = start;
        registry.saveInstance(row);
    }

    EXPECT_EQ(statusAll(), json::array());
    auto stop = cli({"stop", "--all"});
    EXPECT_EQ(stop.out.find("Stopped"), std::string::npos) << stop.out;
    EXPECT_TRUE(platform::processExists(stranger.member));
}

} // namespace
} // namespace runyard::test
