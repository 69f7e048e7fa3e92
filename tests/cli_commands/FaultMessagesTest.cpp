// Messages that must tell what happened: concurrent stops, runs whose supervisor was killed, and
// captured output shown on a terminal.
#include <signal.h>

#include "tests/cli_commands/CliTestSupport.h"
#include "tests/cli_supervision/CliProcessSupport.h"

namespace runyard::test {
namespace {

using nlohmann::json;

TEST_F(CliTest, ConcurrentStopsCountOnlyWhatEachStopped) {
    // Runs that ignore SIGINT keep each ladder busy for seconds, so the stops overlap.
    const std::string digits = ownDigits("3800");
    for (const char* name : {"first", "second"})
        ASSERT_EQ(cli({"start", "--command", "trap '' INT; exec sleep " + digits, "--name", name}).exitCode, 0);
    std::vector<std::unique_ptr<BackgroundProcess>> stops;
    for (int i = 0; i < 3; ++i)
        stops.push_back(cliInBackground({"stop", "--all", "--json"}));
    size_t stopped = 0;
    for (auto& stop : stops) {
        ASSERT_EQ(stop->wait(120), 0) << stop->err();
        json record = json::parse(stop->out());
        stopped += record["stopped"].size();
        EXPECT_TRUE(record["failed"].empty()) << record.dump();
    }
    EXPECT_EQ(stopped, 2u);
    EXPECT_TRUE(sleepsMarked(digits).empty());
}

TEST_F(CliTest, ARunWhoseSupervisorWasKilledIsNotListedAsRunningOnceStopped) {
    // The run outlives its supervisor: the hangup of the supervisor's terminal is ignored. The sleep
    // runs once the shell has set that up; a kill before then ends the shell with the hangup.
    const std::string digits = ownDigits("3900");
    auto run = cliInBackground({"run", "--command", "trap '' HUP; exec sleep " + digits, "--name", "orphan"});
    ASSERT_TRUE(
        eventually([&] { return !sleepsMarked(digits).empty() && cli({"status", "orphan"}).exitCode == 0; }));
    run->signal(SIGKILL);
    run->wait(30);
    ASSERT_EQ(cli({"stop", "orphan", "--force"}).exitCode, 0);

    auto listed = cli({"logs", "orphan", "--runs"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out.find("(running)"), std::string::npos) << listed.out;
    EXPECT_EQ(json::parse(cli({"logs", "orphan", "--runs", "--json"}).out)[0]["state"], "exited");
}

TEST_F(CliTest, CapturedOutputOnATerminal) {
    ASSERT_EQ(cli({"run", "--command", "printf 'csi \\302\\233 here\\n'; echo boom >&2", "--name", "shown"})
                  .exitCode,
              0);

    // JSON keeps control characters escaped for the terminal that reads it.
    auto asJson = runOnTerminal({"logs", "shown", "--json"});
    EXPECT_EQ(asJson.out.find("\xC2\x9B"), std::string::npos) << asJson.out;
    EXPECT_NE(asJson.out.find("csi \\u009b here"), std::string::npos) << asJson.out;

    // The reset that ends the dim timestamp does not end the colour of the line after it.
    auto text = runOnTerminal({"logs", "shown"});
    EXPECT_NE(text.out.find("\x1b[0m  \x1b[31mboom\x1b[0m"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("\x1b[31m\x1b[2m"), std::string::npos) << text.out;
}

} // namespace
} // namespace runyard::test
