// The app's runs over the terminal-parity harness's table (TerminalParity.h): each command that the
// app can do the same to (Ctrl+C, Stop by SIGTERM, nothing) runs as an ad-hoc entry and is compared
// with what the table says, which the tool's suite also compares with the shell in a real terminal: the
// lines that matter, the exit code a trap chose, and nothing of the run left alive.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "shared/platform/RunSession.h"
#include "tests/engine_supervision/EngineTestSupport.h"
#include "tests/support/TerminalParity.h"

namespace runyard::test {
namespace {

using parity::Action;
using parity::Row;

std::vector<Row> appRows() {
    std::vector<Row> rows;
    for (const Row& row : parity::rows())
        if (row.action != Action::stop) rows.push_back(row); // the tool's stop ladder has no app counterpart here
    return rows;
}

class AppTerminalParity : public EngineTest, public ::testing::WithParamInterface<Row> {};

TEST_P(AppTerminalParity, EndsAsTheTableSays) {
    const Row& row = GetParam();
    if (!std::filesystem::exists(row.shell)) GTEST_SKIP() << row.shell << " is not installed (scripts/setup adds it)";
    env.set("SHELL", row.shell);
    auto entry = manager->runAdHoc(parity::commandOf(row, "3478" + std::to_string(getpid()), workDir), workDir);
    if (row.action != Action::none) {
        ASSERT_TRUE(waitFor([&] { return entry->process && contains(bufferTexts(*entry), "ready"); }))
            << ::testing::PrintToString(bufferTexts(*entry));
    }
    ASSERT_TRUE(entry->process);
    const pid_t leader = entry->process->pid();
    const int64_t startTime = entry->process->startTime();
    if (row.action != Action::none) {
        ASSERT_TRUE(waitFor([&] { return parity::sleepRunsIn(leader); })) << "the sleep step did not start";
        if (row.action == Action::interrupt)
            manager->sendInterrupt(entry);
        else
            manager->stop(entry);
    }
    ASSERT_TRUE(waitFor([&] { return !entry->status().isActive(); }, 15000))
        << ::testing::PrintToString(bufferTexts(*entry));

    std::string printed;
    for (const std::string& text : bufferTexts(*entry))
        printed += text + "\n";
    for (const auto& [line, present] : row.lines)
        EXPECT_EQ(parity::hasLine(printed, line), present) << "\"" << line << "\":\n" << printed;
    EXPECT_FALSE(parity::hasPromptLine(printed)) << "a prompt in the output (the shells' default prompts):\n" << printed;
    // An exit code the command chose (not a signal's) is reported as such.
    if (row.status < 128) {
        const std::string code = "code " + std::to_string(row.status);
        EXPECT_TRUE(printed.find(code + ")") != std::string::npos || printed.find(code + "\n") != std::string::npos)
            << printed;
    }
    EXPECT_TRUE(waitFor([&] { return platform::sessionMembers(leader, startTime).empty(); }, 10000));
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return std::filesystem::path(info.param.shell).filename().string() + info.param.name;
}

INSTANTIATE_TEST_SUITE_P(, AppTerminalParity, ::testing::ValuesIn(appRows()), rowName);

} // namespace
} // namespace runyard::test
