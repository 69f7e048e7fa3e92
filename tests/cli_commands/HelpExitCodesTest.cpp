// The exit codes that help texts list are ones a process can return, and the ones the tool returns for
// the cases they name.
#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "tests/cli_commands/CliTestSupport.h"

namespace runyard::test {
namespace {

using HelpTexts = CatalogueCliTest;

// The codes listed after "Exit codes:" in a subcommand's help. What is printed in place of a code
// ("44 (printed 404)") is no code itself.
std::vector<int> listedCodes(const std::string& help) {
    const auto at = help.find("Exit codes:");
    if (at == std::string::npos) return {};
    const auto end = help.find(".\n", at);
    const std::string codes =
        std::regex_replace(help.substr(at, end - at), std::regex(R"(\(printed\s+\d+\))"), "");
    std::vector<int> listed;
    const std::regex number(R"(\b\d+\b)");
    for (std::sregex_iterator it(codes.begin(), codes.end(), number), done; it != done; ++it)
        listed.push_back(std::stoi(it->str()));
    return listed;
}

TEST_F(HelpTexts, ExitCodesListedAreOnesTheToolReturns) {
    for (const std::string command : {"start", "logs", "wait"}) {
        const std::vector<int> listed = listedCodes(cli({command, "--help"}).out);
        ASSERT_FALSE(listed.empty()) << command;
        for (int code : listed)
            EXPECT_LE(code, 255) << command;
        for (int returned : {44, 64, 244})
            EXPECT_NE(std::find(listed.begin(), listed.end(), returned), listed.end())
                << command << " does not list " << returned;
    }
}

TEST_F(HelpTexts, LogsAndWaitReturnEachListedCodeForTheCaseItNames) {
    create("Idle", "true"); // saved, never run
    ASSERT_EQ(cli({"run", "--command", "echo hi", "--name", "printed"}).exitCode, 0);

    // A catalogue that is there but is no database, and a runtime folder that is a file.
    const auto damaged = env.root() / "damaged";
    std::filesystem::create_directories(damaged);
    writeFile(damaged / "runyard.sqlite", std::string(4096, 'x'));
    const std::map<std::string, std::string> damagedCatalogue{{"RUNYARD_STORAGE_DIR", damaged.string()}};
    writeFile(env.root() / "not-a-dir", "x");
    const std::map<std::string, std::string> noStore{{"RUNYARD_RUNTIME_DIR", (env.root() / "not-a-dir").string()}};
    // A run that has just ended with `status`, for the waits that look at recent exits. Its exit is
    // dated after the wait's start, so that the case does not depend on how soon the wait follows it.
    const auto justEnded = [&](int status) {
        return [this, status] {
            cli({"run", "--command", "exit " + std::to_string(status), "--name", "ended"});
            auto recorded = registry().latestExit("ended", platform::Timestamp{});
            ASSERT_TRUE(recorded.has_value());
            recorded->exitedAt = platform::now() + std::chrono::hours(1);
            registry().saveExit(*recorded);
        };
    };

    const struct Case {
        std::vector<std::string> args;
        int code;
        std::string error; // a part of standard error
        std::map<std::string, std::string> environment = {};
        std::function<void()> before = {};
    } cases[] = {
        {{"logs", "printed"}, 0, ""},
        {{"logs", "printed"}, 1, "is damaged", damagedCatalogue},
        {{"logs", "nosuch"}, 44, "404 — no command or captured output for 'nosuch'"},
        {{"logs", "printed", "--run", "0"}, 64, "--run starts at 1"},
        {{"logs", "idle"}, 204, "204 — no output captured for 'idle'"},
        {{"logs", "printed"}, 244, "500 — output store error", noStore},
        {{"wait", "idle", "--for", "stopped"}, 0, ""},
        {{"wait", "idle"}, 1, "is damaged", damagedCatalogue},
        {{"wait", "idle", "--for", "stopped"}, 1, "is damaged", damagedCatalogue},
        {{"wait", "nosuch"}, 44, "404 — command 'nosuch' not found"},
        {{"wait", "nosuch", "--for", "stopped"}, 44, "404 — command 'nosuch' not found"},
        {{"wait", "idle", "--timeout", "0"}, 64, "--timeout must be greater than 0."},
        {{"wait", "idle", "--timeout", "0.3"}, 124, "Timed out after"},
        {{"wait", "ended", "--port", "1"}, 205, "ended exited (code 0) before becoming ready", {}, justEnded(0)},
        {{"wait", "idle"}, 244, "500 — registry error", noStore},
        // The listed "otherwise the command's own exit code".
        {{"wait", "ended"}, 3, "ended exited with code 3", {}, justEnded(3)},
    };
    std::map<std::string, std::set<int>> returned;
    for (const Case& c : cases) {
        if (c.before) c.before();
        const ProcessResult result = cli(c.args, {}, c.environment);
        std::string label;
        for (const auto& a : c.args)
            label += a + " ";
        EXPECT_EQ(result.exitCode, c.code) << label << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << label << result.err;
        returned[c.args[0]].insert(result.exitCode);
    }
    for (const std::string command : {"logs", "wait"}) {
        const std::vector<int> listed = listedCodes(cli({command, "--help"}).out);
        for (int code : listed)
            EXPECT_TRUE(returned[command].count(code)) << command << " lists " << code << " but no case returns it";
        for (int code : returned[command])
            EXPECT_TRUE(code == 3 || std::find(listed.begin(), listed.end(), code) != listed.end())
                << command << " returns " << code << " without listing it";
    }
}

} // namespace
} // namespace runyard::test
