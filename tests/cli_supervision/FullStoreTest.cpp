// The tool on a runtime directory whose disk is full: stopping, status and logs go on, a run started
// there keeps its run, and output that could not be stored is counted exactly: in the store once space
// returns, and on the tool's standard error.
#include <signal.h>
#include <sys/wait.h>

#include <thread>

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

constexpr const char* lostOutputWarning =
    "⚠ Output could not be saved (database or disk is full); lines are lost until it can be written again";

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// What a run's stored lines say of its losses: the count of every notice of lost lines, in order, and
// how many lines are missing: numbers up to the highest stored one that hold no line (a notice stands
// in the place of the first line it reports).
struct StoredLosses {
    std::vector<int64_t> notices;
    int64_t missing = 0;
    int64_t lines = 0; // stored lines that are not notices
};

StoredLosses storedLosses(const json& lines) {
    StoredLosses losses;
    int64_t highest = 0;
    for (const auto& line : lines) {
        const std::string text = line["text"].get<std::string>();
        highest = std::max(highest, line["seq"].get<int64_t>());
        if (line["stream"] == "sys" && text.rfind("… ", 0) == 0 && text.find(" line(s) dropped") != std::string::npos)
            losses.notices.push_back(std::stoll(text.substr(std::string("… ").size())));
        else
            ++losses.lines;
    }
    losses.missing = highest - losses.lines;
    return losses;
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

TEST_F(FullStoreTest, ARunStartedOnAFullDiskKeepsItsRunAndCountsWhatItLost) {
    RUNYARD_SKIP_UNLESS_MOUNTED(tmpfs);
    auto first = cli({"run", "--command", "echo first", "--name", "first"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_TRUE(tmpfs.fill());

    // A paced printer that goes on well after the space returns.
    auto printer = cliInBackground(
        {"run", "--command", "i=0; while [ $i -lt 300 ]; do i=$((i+1)); echo line $i; sleep 0.02; done",
         "--name", "printer"});
    std::this_thread::sleep_for(std::chrono::seconds(4));
    tmpfs.release();
    ASSERT_EQ(printer->wait(120), 0) << printer->err();
    EXPECT_EQ(occurrences(printer->err(), lostOutputWarning), 1u) << printer->err();

    auto logs = cli({"logs", "printer", "--json", "--all"});
    ASSERT_EQ(logs.exitCode, 0) << logs.out << logs.err;
    const json lines = json::parse(logs.out);
    const StoredLosses losses = storedLosses(lines);
    ASSERT_EQ(losses.notices.size(), 1u) << lines.dump();
    EXPECT_GT(losses.notices[0], 0);
    EXPECT_EQ(losses.notices[0], losses.missing) << lines.dump();
    EXPECT_TRUE(hasLineContaining(lines, "line 300"));
    EXPECT_EQ(lines.back()["text"], "■ Exited with code 0");
    auto runs = cli({"logs", "printer", "--runs", "--json"});
    EXPECT_EQ(runs.exitCode, 0) << runs.out << runs.err;
}

TEST_F(FullStoreTest, AStoreThatStaysFullIsCountedToTheEndOnStandardError) {
    RUNYARD_SKIP_UNLESS_MOUNTED(tmpfs);
    auto first = cli({"run", "--command", "echo first", "--name", "first"});
    ASSERT_EQ(first.exitCode, 0) << first.err;

    // 80000 lines of 64 bytes fill the 8 MiB disk long before they end.
    constexpr int64_t printed = 80000;
    auto flood = cli({"run", "--command", "awk 'BEGIN { for (i = 1; i <= 80000; i++) printf \"%063d\\n\", i }'",
                      "--name", "flood"},
                     {}, {}, 180);
    ASSERT_EQ(flood.exitCode, 0) << flood.err;
    const json lines = logLines("flood");
    const StoredLosses losses = storedLosses(lines);
    // The header's three lines, the printed ones and the end line, less what was stored.
    const int64_t lost = 3 + printed + 1 - losses.lines;
    ASSERT_GT(lost, 0) << "the disk never filled";
    EXPECT_EQ(occurrences(flood.err, lostOutputWarning), 1u) << flood.err;
    // The last words: the total, and that the end line is among the lost.
    const std::string last = flood.err.substr(flood.err.rfind('\n', flood.err.size() - 2) + 1);
    EXPECT_EQ(last, "⚠ Output could not be saved (database or disk is full): " + std::to_string(lost) +
                        " line(s) were lost, the last of them the end line \"■ Exited with code 0\"\n")
        << flood.err;
    // Whatever notice the store took counts every line lost before it; the last one, all of them.
    if (!losses.notices.empty()) {
        EXPECT_EQ(losses.notices.back(), lost) << lines.dump();
    }
    for (size_t i = 1; i < losses.notices.size(); ++i)
        EXPECT_GT(losses.notices[i], losses.notices[i - 1]);
}

} // namespace
} // namespace runyard::test
