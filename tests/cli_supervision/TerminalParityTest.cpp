// A run of the tool against the same shell in a real terminal, over the harness's table
// (TerminalParity.h): each command runs once through `runyard run` (Ctrl+C as SIGINT to the tool, a stop
// as SIGTERM to it) or `runyard start` and `runyard stop`, and, where the terminal is the reference, once
// in a pseudo-terminal with Ctrl+C typed; the two are compared on the lines that matter, the end status
// and what is left alive.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/cli_supervision/CliProcessSupport.h"
#include "tests/support/TerminalParity.h"

namespace runyard::test {
namespace {

using parity::Action;
using parity::Outcome;
using parity::Row;

class TerminalParity : public CliTest, public ::testing::WithParamInterface<Row> {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(GetParam().shell))
            GTEST_SKIP() << GetParam().shell << " is not installed (scripts/setup adds it)";
        env.set("SHELL", GetParam().shell);
        // Prompts of the user's own (the app's suite keeps the shells' defaults).
        writeFile(env.home() / ".profile", parity::promptingProfile);
    }

    // `digits` mark the command's sleeps: once one runs, the step a signal is meant to meet has begun.
    Outcome throughTool(const std::string& text, const std::string& digits) {
        const Row& row = GetParam();
        Outcome outcome;
        if (row.action == Action::stop) {
            auto started = cli({"start", "--command", text, "--name", "parity", "--dir", work().string()});
            EXPECT_EQ(started.exitCode, 0) << started.out << started.err;
            EXPECT_TRUE(eventually([&] {
                for (const auto& line : logLines("parity"))
                    if (line["text"] == "ready") return true;
                return false;
            }));
            EXPECT_TRUE(eventually([&] { return !sleepsMarked(digits).empty(); })) << "the sleep step did not start";
            auto stopped = cli({"stop", "parity"});
            EXPECT_EQ(stopped.exitCode, 0) << stopped.out << stopped.err;
            std::string last;
            for (const auto& line : logLines("parity")) {
                last = line["text"].get<std::string>();
                outcome.printed += last + "\n";
            }
            const std::string prefix = "■ Exited with code ";
            if (last.rfind(prefix, 0) == 0) outcome.status = std::stoi(last.substr(prefix.size()));
            return outcome;
        }
        auto run = cliInBackground({"run", "--command", text, "--name", "parity"});
        if (row.action != Action::none) {
            EXPECT_TRUE(eventually([&] { return run->out().find("ready") != std::string::npos; }));
            EXPECT_TRUE(eventually([&] { return !sleepsMarked(digits).empty(); })) << "the sleep step did not start";
            run->signal(row.action == Action::interrupt ? SIGINT : SIGTERM);
        }
        outcome.status = run->wait(30);
        outcome.printed = run->out() + run->err();
        return outcome;
    }
};

TEST_P(TerminalParity, EndsAsTheShellDoesInATerminal) {
    const Row& row = GetParam();
    const std::string digits = ownDigits("3477");
    const std::string text = parity::commandOf(row, digits, work().string());

    const Outcome tool = throughTool(text, digits);
    EXPECT_EQ(tool.status, row.status) << tool.printed;
    for (const auto& [line, present] : row.lines)
        EXPECT_EQ(parity::hasLine(tool.printed, line), present) << "\"" << line << "\" through the tool:\n" << tool.printed;
    EXPECT_FALSE(parity::hasPromptLine(tool.printed)) << "a prompt in the output:\n" << tool.printed;
    EXPECT_TRUE(eventually([&] { return sleepsMarked(digits).empty(); }, 15)) << "left alive";

    if (!row.likeTerminal) return;
    const Outcome terminal = parity::inTerminal(row.shell, text, row.action);
    EXPECT_EQ(terminal.status, tool.status) << "in a terminal:\n" << terminal.printed;
    for (const auto& [line, present] : row.lines)
        EXPECT_EQ(parity::hasLine(terminal.printed, line), parity::hasLine(tool.printed, line))
            << "\"" << line << "\" in a terminal:\n" << terminal.printed;
    EXPECT_TRUE(eventually([&] { return sleepsMarked(digits).empty(); }, 15)) << "left alive by the terminal";
}

TEST_F(CliTest, WritesOfAnyAmountToTheTerminalReachTheOutputAndTheLog) {
    // 20,000 bytes of "Z" (octal 132, so the command's own text holds none) to the terminal.
    auto run = cli({"run", "--command", "head -c 20000 /dev/zero | tr '\\0' '\\132' > /dev/tty; echo after", "--name",
                    "flood"},
                   {}, {}, 30);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The terminal and standard output are two streams: their pieces keep no order between them.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), 'Z'), 20000);
    std::string stored;
    bool after = false;
    for (const auto& line : logLines("flood")) {
        if (line["stream"] != "out") continue;
        stored += line["text"].get<std::string>();
        after = after || line["text"] == "after";
    }
    EXPECT_EQ(std::count(stored.begin(), stored.end(), 'Z'), 20000);
    EXPECT_TRUE(after);
}

TEST_F(CliTest, AForegroundRunWhoseTerminalClosesStoresItsEnd) {
    const std::string digits = ownDigits("3479");
    auto run = cliInBackground({"run", "--command", "echo ready; sleep " + digits, "--name", "hangup"});
    ASSERT_TRUE(eventually([&] { return !sleepsMarked(digits).empty(); }));
    // A closed terminal sends SIGHUP to what runs in it.
    run->signal(SIGHUP);
    EXPECT_NE(run->wait(30), -1);
    EXPECT_TRUE(eventually([&] { return sleepsMarked(digits).empty(); }, 15));
    const auto lines = logLines("hangup");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["text"].get<std::string>().rfind("■ Exited with code ", 0), 0u) << lines.back();
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return std::filesystem::path(info.param.shell).filename().string() + info.param.name;
}

INSTANTIATE_TEST_SUITE_P(, TerminalParity, ::testing::ValuesIn(parity::rows()), rowName);

} // namespace
} // namespace runyard::test
