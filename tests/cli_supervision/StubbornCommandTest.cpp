// A command that ignores SIGINT and SIGTERM, in each login shell: Ctrl+C of a foreground run and a stop
// of it climb the same ladder, each rung meeting the command as the same shell in a terminal lets it
// (an ignored signal passes it by, with nothing after it cut short or reported ended), and the rung that
// ends it is the one the run reports. What a shell hands on of `trap ''` differs: zsh's commands always
// take SIGTERM, fish's take both signals (its `trap ''` is a handler of its own); a script's own trap is
// the same in all four.
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "shared/runtime/StopLadder.h"
#include "tests/cli_supervision/CliProcessSupport.h"

namespace runyard::test {
namespace {

constexpr unsigned long long interruptBit = 1ULL << (SIGINT - 1);
constexpr unsigned long long terminateBit = 1ULL << (SIGTERM - 1);
constexpr unsigned long long both = interruptBit | terminateBit;

struct Row {
    const char* shell;
    const char* name;
    // N becomes the digits that mark the case's sleeps; S the script's path.
    const char* command;
    // The signals (of SIGINT and SIGTERM) that the command's sleep ignores: what the shell handed on.
    unsigned long long ignored;
    // How the run ends: 130 on the interrupt, 143 on SIGTERM, 137 on the last rung's SIGKILL.
    int status;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.shell << " " << row.name;
}

const char* const posixInline = "trap '' INT TERM; sleep N";
const char* const posixLoop = "trap '' INT TERM; while :; do sleep 0.N; done";
const char* const fishLoop = "trap '' INT TERM; while true; sleep 0.N; end";
const char* const script = "sh S";

const Row rows[] = {
    {"/bin/bash", "Inline", posixInline, both, 137},
    {"/bin/bash", "Loop", posixLoop, both, 137},
    {"/bin/bash", "Script", script, both, 137},
    {"/bin/sh", "Inline", posixInline, both, 137},
    {"/bin/sh", "Loop", posixLoop, both, 137},
    {"/bin/sh", "Script", script, both, 137},
    {"/usr/bin/zsh", "Inline", posixInline, interruptBit, 143},
    {"/usr/bin/zsh", "Loop", posixLoop, interruptBit, 143},
    {"/usr/bin/zsh", "Script", script, both, 137},
    {"/usr/bin/fish", "Inline", posixInline, 0, 130},
    {"/usr/bin/fish", "Loop", fishLoop, 0, 130},
    {"/usr/bin/fish", "Script", script, both, 137},
};

// The ladder's signal that ended a run with this status.
const char* rungOf(int status) {
    return status == 130 ? stopSignalInterrupt : status == 143 ? stopSignalTerminate : stopSignalKill;
}

// SigIgn of a process, 0 when it is gone.
unsigned long long ignoredBy(pid_t pid) {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("SigIgn:");
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + 7), nullptr, 16);
}

class StubbornCommand : public CliTest, public ::testing::WithParamInterface<Row> {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(GetParam().shell))
            GTEST_SKIP() << GetParam().shell << " is not installed (scripts/setup adds it)";
        env.set("SHELL", GetParam().shell);
    }

    // The row's command, its sleeps marked with digits of this case (`test`: 1 interrupt, 2 stop).
    std::string command(int test) {
        const Row& row = GetParam();
        int index = 0;
        while (std::string(rows[index].shell) + rows[index].name != std::string(row.shell) + row.name)
            ++index;
        digits_ = ownDigits("36" + std::to_string(index / 10) + std::to_string(index % 10) + std::to_string(test));
        std::string text = row.command;
        // N after a space or a point is a sleep's length.
        for (size_t at = text.find('N'); at != std::string::npos; at = text.find('N', at + 1))
            if (text[at - 1] == ' ' || text[at - 1] == '.') text.replace(at, 1, digits_);
        if (text == script) {
            const auto path = work() / "stubborn.sh";
            writeFile(path, "trap '' INT TERM\nsleep " + digits_ + "\n");
            text = "sh " + path.string();
        }
        return text;
    }

    // A sleep of the command runs, with the signals the shell handed on ignored: a signal sent now
    // meets the command itself, not a shell between steps or a child that has not started its program.
    bool underWay() {
        const unsigned long long expected = GetParam().ignored;
        return eventually([&] {
            for (pid_t pid : sleepsMarked(digits_))
                if ((ignoredBy(pid) & both) == expected) return true;
            return false;
        });
    }
    bool nothingLeft() {
        return eventually([&] { return sleepsMarked(digits_).empty(); }, 15);
    }

    // The run ended with `status`, said why, stored its end and left nothing behind.
    void expectEnded(BackgroundProcess& run, int status, const std::string& why) {
        EXPECT_EQ(run.wait(60), status) << run.out() << run.err();
        EXPECT_NE(run.out().find(why), std::string::npos) << run.out();
        EXPECT_TRUE(nothingLeft());
        const auto lines = logLines("stubborn");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["text"], "■ Exited with code " + std::to_string(status));
    }

    std::string digits_;
};

TEST_P(StubbornCommand, CtrlCClimbsTheLadderOfAForegroundRun) {
    const Row& row = GetParam();
    auto run = cliInBackground({"run", "--command", command(1), "--name", "stubborn"});
    ASSERT_TRUE(underWay()) << run->out() << run->err();
    run->signal(SIGINT);
    expectEnded(*run, row.status, "\nInterrupted.");
}

TEST_P(StubbornCommand, StopClimbsTheLadder) {
    const Row& row = GetParam();
    auto run = cliInBackground({"run", "--command", command(2), "--name", "stubborn"});
    ASSERT_TRUE(underWay()) << run->out() << run->err();
    // The tool's stop, with short rungs. SIGTERM gets three seconds: one that lands between two steps of
    // zsh's loop is held for the next step, which a loaded machine may start late.
    // The run's row is written once its shell is up, which may come after its first sleep.
    RuntimeRegistry registry(env.dataHome() / "Runyard" / "runtime.sqlite");
    std::vector<RuntimeInstance> targets;
    ASSERT_TRUE(eventually([&] {
        targets = registry.requestStop(registry.adHocInstances("stubborn"));
        return !targets.empty();
    }));
    ASSERT_EQ(targets.size(), 1u);
    const StopLadderTimings quick{1.0, 3.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.05};
    EXPECT_EQ(stopInstance(targets[0], registry, false, quick), std::string(rungOf(row.status)));
    expectEnded(*run, row.status, "\nStopped by Runyard.");
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return std::filesystem::path(info.param.shell).filename().string() + info.param.name;
}

INSTANTIATE_TEST_SUITE_P(, StubbornCommand, ::testing::ValuesIn(rows), rowName);

} // namespace
} // namespace runyard::test
