// `logs -f` against runs whose supervisor is simulated here: a run stored before it registers, a run
// whose row goes away, one that never registered, and a drop notice rewritten in its place.
#include "runyard-cli/commands/LogsCommand.h"
#include "shared/platform/ProcessInfo.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/OutputWriter.h"
#include "shared/runtime/RuntimeDirectory.h"
#include "shared/runtime/RowValues.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/cli_supervision/CliProcessSupport.h"

namespace runyard::test {
namespace {

class LogsFollowTest : public CliTest {
  protected:
    // An ad-hoc run of `slug`, open, stored as a supervisor stores it before it launches the command.
    std::string storeRun(const std::string& slug, Timestamp startedAt = platform::now()) {
        const std::string runId = platform::Uuid::random().toString();
        store().beginRun(OutputRun{runId, std::nullopt, slug, slug, "cli", startedAt, {}, {}, 0}, 5);
        return runId;
    }
    void add(const std::string& runId, const std::string& stream, const std::string& text,
             std::optional<int64_t> seq = std::nullopt) {
        const OutputLineRecord line{runId, seq.value_or(store().nextSeq(runId)), platform::now(), stream, text};
        store().appendLines(std::span<const OutputLineRecord>(&line, 1), runId);
    }
    // The row a supervisor saves once its command runs, for a command of the test's own.
    void registerRun(const std::string& runId, const std::string& slug) {
        if (!command_) command_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{"/bin/sleep", "600"}, env.root());
        RuntimeInstance row;
        row.instanceId = runId;
        row.slug = slug;
        row.displayName = slug;
        row.leafPid = command_->pid();
        row.pgid = command_->pid();
        row.startTvsec = platform::processStartTime(command_->pid()).value_or(0);
        row.source = "cli";
        row.startedAt = platform::now();
        registry().saveInstance(row);
    }
    OutputStore& store() {
        if (!store_) store_ = std::make_unique<OutputStore>(runtimeFilePath(outputStoreFileName), 100000);
        return *store_;
    }
    RuntimeRegistry& registry() {
        if (!registry_) registry_ = std::make_unique<RuntimeRegistry>(runtimeFilePath(runtimeRegistryFileName));
        return *registry_;
    }
    static bool printed(const BackgroundProcess& follow, const std::string& text) {
        return follow.out().find(text) != std::string::npos;
    }

  private:
    std::unique_ptr<OutputStore> store_;
    std::unique_ptr<RuntimeRegistry> registry_;
    std::unique_ptr<BackgroundProcess> command_;
};

TEST_F(LogsFollowTest, ARunNotYetRegisteredIsWaitedForAndFollowedToItsEnd) {
    const std::string runId = storeRun("fresh");
    add(runId, "sys", "▶ fresh");
    auto follow = cliInBackground({"logs", "fresh", "-f", "--no-timestamps"});
    // Quiet polls that find no row of the run do not end the follow (ten of them in this time).
    ASSERT_TRUE(eventually([&] { return printed(*follow, "▶ fresh\n"); }));
    ASSERT_EQ(follow->wait(1.5), -1) << follow->out();
    add(runId, "out", "before the row");
    ASSERT_TRUE(eventually([&] { return printed(*follow, "before the row\n"); }, 15)) << follow->out();
    registerRun(runId, "fresh");
    add(runId, "out", "after the row");
    store().finishRun(runId, 3);
    registry().deleteInstance(runId);
    ASSERT_EQ(follow->wait(30), 0) << follow->out() << follow->err();
    EXPECT_EQ(follow->out(), "▶ fresh\nbefore the row\nafter the row\n— process exited (code 3) —\n");
}

TEST_F(LogsFollowTest, ARunWhoseRowWentAwayOrNeverCameHasEnded) {
    // Its row removed while it is followed: the supervisor is gone.
    const std::string gone = storeRun("gone");
    registerRun(gone, "gone");
    add(gone, "out", "working");
    auto follow = cliInBackground({"logs", "gone", "-f", "--no-timestamps"});
    ASSERT_TRUE(eventually([&] { return printed(*follow, "working\n"); }));
    registry().deleteInstance(gone);
    ASSERT_EQ(follow->wait(30), 0) << follow->out() << follow->err();
    EXPECT_EQ(follow->out(), "working\n— process exited (ended) —\n");

    // Never registered, and silent since well before the wait for a run to register.
    const auto longAgo = platform::now() - cli::registrationGrace - std::chrono::minutes(1);
    const std::string stale = storeRun("stale", longAgo);
    add(stale, "out", "last words");
    store().dbPool().write([&](db::Connection& c) {
        c.run("UPDATE output_lines SET ts = ? WHERE run_id = ?", rows::bindable(longAgo), stale);
    });
    auto quick = cli({"logs", "stale", "-f", "--no-timestamps"}, {}, {}, 30);
    EXPECT_EQ(quick.exitCode, 0) << quick.err;
    EXPECT_EQ(quick.out, "last words\n— process exited (ended) —\n");
}

TEST_F(LogsFollowTest, ADropNoticeRewrittenInItsPlaceIsShownWithItsNewTotal) {
    const std::string runId = storeRun("lossy");
    registerRun(runId, "lossy");
    add(runId, "out", "kept");
    add(runId, "sys", OutputWriter::dropNoticeText(5));
    auto follow = cliInBackground({"logs", "lossy", "-f", "--no-timestamps"});
    ASSERT_TRUE(eventually([&] { return printed(*follow, OutputWriter::dropNoticeText(5) + "\n"); }));
    // The loss went on: one notice, in the same place, with the total.
    const int64_t noticeSeq = store().nextSeq(runId) - 1;
    add(runId, "sys", OutputWriter::dropNoticeText(9), noticeSeq);
    add(runId, "out", "kept again", noticeSeq + 10);
    store().finishRun(runId, 0);
    ASSERT_EQ(follow->wait(30), 0) << follow->out() << follow->err();
    EXPECT_EQ(follow->out(), "kept\n" + OutputWriter::dropNoticeText(5) + "\n" + OutputWriter::dropNoticeText(9) +
                                 "\nkept again\n— process exited (code 0) —\n");
}

} // namespace
} // namespace runyard::test
