// The tool's runs behave as in a terminal with each shell: a Ctrl-C of a foreground run and a stop of a
// detached run end the whole command (nothing after the interrupted step, nothing left of the run), a
// Ctrl-C at once after the start is not lost, a run whose supervisor was killed is still stopped whole,
// and an exit status above 192 stays an exit code.
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "tests/cli_supervision/CliProcessSupport.h"

namespace runyard::test {
namespace {

const char* const shells[] = {"/bin/bash", "/bin/sh", "/usr/bin/zsh", "/usr/bin/fish"};

struct Shape {
    const char* name;
    const char* command; // the same text in every shell; N becomes the digits that mark the case's sleeps
};
const Shape shapes[] = {
    {"Simple", "echo go; exec sleep N1"},
    {"List", "echo go; sleep N1; echo after"},
    {"Pipeline", "echo go; sleep N1 | cat; echo after"},
    {"Background", "echo go; sleep N1 & sleep N2; wait; echo after"},
};

using Case = std::tuple<const char*, Shape>;

class SignalsTest : public CliTest {
  protected:
    // The sleeps whose length begins with `digits`: the command's own processes, not a tool whose
    // arguments name them.
    static std::vector<pid_t> sleeps(const std::string& digits) {
        std::vector<pid_t> found;
        for (pid_t pid : processesWithMarker(digits))
            if (readFile("/proc/" + std::to_string(pid) + "/cmdline").rfind(std::string("sleep\0", 6) + digits, 0) ==
                0)
                found.push_back(pid);
        return found;
    }
};

class ShellSignals : public SignalsTest, public ::testing::WithParamInterface<Case> {
  protected:
    // The command of this case, its sleeps marked with digits no other case uses (cases run in
    // parallel): 35, the shell, the shape and the test (1 interrupt, 2 stop, 3 stop of a foreground run),
    // then the process id.
    std::string command(int test) {
        const auto& [shell, shape] = GetParam();
        int shellIndex = 0, shapeIndex = 0;
        while (std::string(shells[shellIndex]) != shell)
            ++shellIndex;
        while (std::string(shapes[shapeIndex].name) != shape.name)
            ++shapeIndex;
        digits_ = ownDigits("35" + std::to_string(shellIndex) + std::to_string(shapeIndex) + std::to_string(test));
        std::string text = shape.command;
        for (size_t at = text.find('N'); at != std::string::npos; at = text.find('N', at))
            text.replace(at, 1, digits_);
        return text;
    }
    bool nothingLeft() {
        return eventually([&] { return sleeps(digits_).empty(); }, 15);
    }
    bool underWay() {
        return eventually([&] { return !sleeps(digits_).empty(); });
    }
    std::string digits_;
    void SetUp() override {
        const char* shell = std::get<0>(GetParam());
        if (!std::filesystem::exists(shell)) GTEST_SKIP() << shell << " is not installed (scripts/setup adds it)";
        env.set("SHELL", shell);
    }
    // No line of a shell without a terminal; a job notice ("[1] 4032") is what a terminal shows too.
    static void expectQuiet(const std::string& err) {
        std::string rest = err;
        while (!rest.empty()) {
            const std::string line = rest.substr(0, rest.find('\n'));
            rest = rest.find('\n') == std::string::npos ? "" : rest.substr(rest.find('\n') + 1);
            if (line.empty() || (line.front() == '[' && line.find("] ") != std::string::npos)) continue;
            ADD_FAILURE() << "unexpected line on standard error: " << line;
        }
    }
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::filesystem::path(std::get<0>(info.param)).filename().string() + std::get<1>(info.param).name;
}

TEST_P(ShellSignals, InterruptOfAForegroundRunEndsTheWholeCommand) {
    auto run = cliInBackground({"run", "--command", command(1), "--name", "probe"});
    ASSERT_TRUE(underWay());
    run->signal(SIGINT);
    // A run ended by escalation (SIGTERM after 5 s) would end with 143.
    EXPECT_EQ(run->wait(60), 130) << run->out() << run->err();
    EXPECT_NE(run->out().find("\nInterrupted."), std::string::npos) << run->out();
    EXPECT_EQ(run->out().find("\nafter\n"), std::string::npos) << run->out();
    expectQuiet(run->err());
    EXPECT_TRUE(nothingLeft());
}

TEST_P(ShellSignals, StopOfADetachedRunEndsTheWholeCommand) {
    auto started = cli({"start", "--command", command(2), "--name", "probe", "--dir", work().string()});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    ASSERT_TRUE(underWay());
    auto stopped = cli({"stop", "probe", "--json"});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.out << stopped.err;
    // Every shape honours SIGINT: the first rung ends it.
    EXPECT_EQ(nlohmann::json::parse(stopped.out)["stopped"][0]["signal"], "SIGINT") << stopped.out;
    EXPECT_TRUE(nothingLeft());
    for (const auto& line : logLines("probe")) {
        EXPECT_NE(line["text"], "after");
        if (line["stream"] == "err") expectQuiet(line["text"].get<std::string>());
    }
}

TEST_P(ShellSignals, StopOfAForegroundRunEndsItWithTheStatusOfTheInterruptedCommand) {
    auto run = cliInBackground({"run", "--command", command(3), "--name", "probe"});
    ASSERT_TRUE(underWay());
    auto stopped = cli({"stop", "probe", "--json"});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.out << stopped.err;
    EXPECT_EQ(nlohmann::json::parse(stopped.out)["stopped"][0]["signal"], "SIGINT") << stopped.out;
    // The run's shell, frozen by the stop, is ended by the run's own supervisor once its command has
    // gone: the run reports how the command ended (SIGINT), not the shell's SIGKILL (137).
    EXPECT_EQ(run->wait(60), 130) << run->out() << run->err();
    EXPECT_NE(run->out().find("\nStopped by Runyard."), std::string::npos) << run->out();
    EXPECT_EQ(run->out().find("\nafter\n"), std::string::npos) << run->out();
    expectQuiet(run->err());
    EXPECT_TRUE(nothingLeft());
    const auto lines = logLines("probe");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["text"], "■ Exited with code 130");
}

INSTANTIATE_TEST_SUITE_P(, ShellSignals, ::testing::Combine(::testing::ValuesIn(shells), ::testing::ValuesIn(shapes)),
                         caseName);

TEST_F(SignalsTest, InterruptAtOnceAfterTheStartEndsTheRun) {
    // However early the Ctrl-C comes (before the tool handles signals, before the child exists, while the
    // shell starts up), the run ends on it, never by the escalation's SIGTERM.
    const std::string digits = ownDigits("3411");
    for (int attempt = 0; attempt < 10; ++attempt) {
        auto run = cliInBackground({"run", "--command", "sleep " + digits, "--name", "early"});
        run->signal(SIGINT);
        EXPECT_EQ(run->wait(60), 130) << "attempt " << attempt << ": " << run->out() << run->err();
    }
    EXPECT_TRUE(eventually([&] { return sleeps(digits).empty(); }, 15));
}

TEST_F(SignalsTest, StopEndsEveryMemberOfARunWhoseManagerWasKilled) {
    const std::string digits = ownDigits("342");
    auto started = cli({"start", "--command", "sleep " + digits + "1 & sleep " + digits + "2 & wait", "--name",
                        "bg", "--dir", work().string()});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    ASSERT_TRUE(eventually([&] { return sleeps(digits).size() == 2; }));
    const std::string manager = work().string() + " --__detached-manager";
    const auto managers = processesWithMarker(manager);
    ASSERT_EQ(managers.size(), 1u);
    ::kill(managers[0], SIGKILL);
    ASSERT_TRUE(eventually([&] { return processesWithMarker(manager).empty(); }));

    auto stopped = cli({"stop", "bg"});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.out << stopped.err;
    EXPECT_NE(stopped.out.find("Stopped bg"), std::string::npos) << stopped.out;
    EXPECT_TRUE(eventually([&] { return sleeps(digits).empty(); }, 15));
}

TEST_F(SignalsTest, AnExitStatusAboveTheSignalRangeIsAnExitCode) {
    auto run = cli({"run", "--command", "exit 254", "--name", "npmish"});
    EXPECT_EQ(run.exitCode, 254);
    auto lines = logLines("npmish");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["text"], "■ Exited with code 254");
}

} // namespace
} // namespace runyard::test
