// The tool on a runtime directory whose disk is full: stopping, status and logs go on, and output that
// could not be stored is reported once space returns.
#include <signal.h>
#include <sys/wait.h>

#include "shared/platform/Dates.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/cli_supervision/CliProcessSupport.h"
#include "tests/support/SmallTmpfs.h"

namespace runyard::test {
namespace {

using nlohmann::json;

class FullStoreTest : public CliTest {
  protected:
    FullStoreTest() : tmpfs(env.root() / "full", 8 * 1048576) {
        env.set("RUNYARD_RUNTIME_DIR", (env.root() / "full").string());
    }
    ~FullStoreTest() override {
        // Before the file system goes: nothing started here may outlive the test.
        if (tmpfs.mounted()) {
            tmpfs.release();
            cli({"stop", "--all", "--force"}, {}, {}, 60);
        }
    }

    SmallTmpfs tmpfs;
};

bool hasLineContaining(const json& lines, const std::string& text) {
    for (const auto& line : lines)
        if (line["text"].get<std::string>().find(text) != std::string::npos) return true;
    return false;
}

TEST_F(FullStoreTest, StopStatusAndLogsWorkAndLostOutputIsReportedOnceSpaceReturns) {
    RUNYARD_SKIP_UNLESS_MOUNTED(tmpfs);
    const std::string liveDigits = ownDigits("3700"), lateDigits = ownDigits("3750");
    auto ticking = cli({"start", "--command", "while :; do echo tick; sleep 0.02; done", "--name", "ticker"});
    ASSERT_EQ(ticking.exitCode, 0) << ticking.err;
    auto live = cli({"start", "--command", "exec sleep " + liveDigits, "--name", "live"});
    ASSERT_EQ(live.exitCode, 0) << live.err;
    ASSERT_TRUE(eventually([&] { return hasLineContaining(logLines("ticker"), "tick"); }));

    // A row of a run that has ended, which the next listing would prune (a write).
    {
        RuntimeRegistry registry(env.root() / "full" / "runtime.sqlite");
        RuntimeInstance ended;
        ended.instanceId = platform::Uuid::random().toString();
        ended.slug = "ended";
        ended.displayName = "ended";
        ended.leafPid = 999999;
        ended.pgid = 999999;
        ended.source = "cli";
        ended.startedAt = platform::now();
        registry.saveInstance(ended);
    }
    ASSERT_TRUE(tmpfs.fill());

    auto status = cli({"status", "live"});
    EXPECT_EQ(status.exitCode, 0) << status.out << status.err;
    auto all = cli({"status", "--json"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    auto logs = cli({"logs", "ticker", "--tail", "5"});
    EXPECT_EQ(logs.exitCode, 0) << logs.err;
    EXPECT_NE(logs.out.find("tick"), std::string::npos);

    // A start that cannot register its run says why its manager gave up.
    auto late = cli({"start", "--command", "exec sleep " + lateDigits, "--name", "late"});
    EXPECT_EQ(late.exitCode, 1) << late.out << late.err;
    EXPECT_NE(late.err.find("late failed to start — the background manager gave up:"),
              std::string::npos)
        << late.err;
    EXPECT_NE(late.err.find("Could not register the run in the runtime registry (database or disk is full)"),
              std::string::npos)
        << late.err;
    EXPECT_TRUE(sleepsMarked(lateDigits).empty());

    auto stop = cli({"stop", "live"}, {}, {}, 120);
    EXPECT_EQ(stop.exitCode, 0) << stop.out << stop.err;
    EXPECT_NE(stop.out.find("Stopped live (pid "), std::string::npos) << stop.out;
    EXPECT_TRUE(sleepsMarked(liveDigits).empty());

    // Space returns: the lines the ticker lost meanwhile are reported where they were lost.
    tmpfs.release();
    EXPECT_TRUE(eventually([&] {
        return hasLineContaining(logLines("ticker"),
                                 "line(s) dropped — the output store could not be written");
    })) << logLines("ticker").dump();
    auto status2 = cli({"status", "live"});
    EXPECT_EQ(status2.exitCode, 44) << status2.out << status2.err;
}

} // namespace
} // namespace runyard::test
