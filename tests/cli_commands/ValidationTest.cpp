// Every option check of run, start, logs and wait ends with its message and status 64.
#include "tests/cli_supervision/CliProcessSupport.h"

namespace runyard::test {
namespace {

// One refused command line. The message leaves out the "Error: " prefix and may be just the
// beginning of the full text, as with "--since wants a duration".
struct ValidationCase {
    std::vector<std::string> args;
    std::string message;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ValidationCase. Without it a failure would show the parameter as raw bytes instead of the
// arguments.
void PrintTo(const ValidationCase& c, std::ostream* os) {
    for (const auto& arg : c.args)
        *os << arg << ' ';
}

// CliTest is already a test fixture, so only the parameter interface is added; TestWithParam would
// bring in a second ::testing::Test base.
class ValidationTest : public CliTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(ValidationTest, RefusesWithMessageAndUsageStatus) {
    const auto& c = GetParam();
    auto result = cli(c.args);
    EXPECT_EQ(result.exitCode, 64) << result.out << result.err;
    // The prefix fixes where the message begins, while its end stays open, so a case can give a
    // shortened text.
    EXPECT_NE(result.err.find("Error: " + c.message), std::string::npos) << result.err;
}

// No case saves a command named "web" first. Status 64, and not the 44 of an unknown slug,
// therefore shows that the options are checked before the slug is looked up. Several values sit
// right at a limit: a timeout of 0 is refused, whereas settle times are refused for being
// negative, and port 65536 is one past the last valid port. For --since, "5M" fails though "5m" is
// a valid duration, so the unit's case matters, and a date without a time is not enough.
const ValidationCase cases[] = {
    {{"run", "--command", "true", "--restart", "--allow-multiple"},
     "Pass either --restart or --allow-multiple, not both."},
    {{"run", "--detach"}, "--detach needs an explicit <slug> or --command — there is no picker to answer."},
    {{"run", "--command", "true", "--json"},
     "--json applies to --detach; a foreground run streams the command's own output."},
    {{"run", "--command", "true", "--detach-timeout", "0"}, "--detach-timeout must be greater than 0."},
    {{"run", "--command", "true", "--detach-settle", "-1"}, "--detach-settle cannot be negative."},
    {{"run", "web", "--command", "true"}, "Pass either a saved <slug> or --command, not both."},
    {{"run", "--command", "  \n "}, "--command cannot be empty."},
    {{"run", "web", "--name", "x"}, "--name is only valid together with --command (ad-hoc run)."},
    {{"run", "--command", "true", "--__instance-id", "0B4C2C1E-8E55-4F55-9B1B-6B6C4E8B9E01"},
     "--__instance-id is only valid together with --__detached-manager."},
    {{"run", "--command", "true", "--__detached-manager", "--__instance-id", "not-a-uuid"},
     "--__instance-id must be a UUID."},
    {{"start"}, "Pass a saved <slug> or --command \"…\". `start` has no interactive picker"},
    {{"start", "web", "--command", "true"}, "Pass either a saved <slug> or --command, not both."},
    {{"start", "web", "--restart", "--allow-multiple"},
     "Pass either --restart or --allow-multiple, not both."},
    {{"start", "web", "--timeout", "0"}, "--timeout must be greater than 0."},
    {{"start", "web", "--settle", "-0.5"}, "--settle cannot be negative."},
    {{"start", "web", "--name", "x"}, "--name is only valid together with --command (ad-hoc run)."},
    // A run's name is its handle for logs, status and stop: one that is empty or forms no slug is refused.
    {{"start", "--command", "true", "--name", ""}, "--name cannot be empty."},
    {{"start", "--command", "true", "--name", " "}, "--name cannot be empty."},
    {{"start", "--command", "true", "--name=--"}, "--name '--' contains no characters that can form a slug."},
    {{"run", "--command", "true", "--name", "!?"}, "--name '!?' contains no characters that can form a slug."},
    {{"logs", "web", "--tail", "-1"}, "--tail cannot be negative."},
    {{"logs", "web", "--run", "0"}, "--run starts at 1 (the most recent run)."},
    {{"logs", "web", "--all", "--tail", "10"}, "Pass either --all or --tail, not both."},
    {{"logs", "web", "--runs", "-f"}, "--runs lists runs; there is nothing to follow."},
    {{"logs", "web", "--grep", "("}, "--grep is not a valid regular expression: ("},
    {{"logs", "web", "--since", "5M"},
     "--since wants a duration like 30s/5m/2h/1d or an ISO-8601 timestamp."},
    {{"logs", "web", "--since", "-5m"}, "--since wants a duration"},
    {{"logs", "web", "--since", "2025-03-01"}, "--since wants a duration"},
    {{"wait", "web", "--port", "80", "--http", "http://127.0.0.1"},
     "Pass either --port or --http, not both."},
    {{"wait", "web", "--for", "stopped", "--port", "80"},
     "--port/--http imply waiting for readiness and can't combine with --for stopped."},
    {{"wait", "web", "--port", "0"}, "--port must be between 1 and 65535."},
    {{"wait", "web", "--port", "65536"}, "--port must be between 1 and 65535."},
    {{"wait", "web", "--timeout", "0"}, "--timeout must be greater than 0."},
    {{"wait", "web", "--interval", "-1"}, "--interval must be greater than 0."},
    {{"wait", "web", "--http", "ftp://127.0.0.1/x"}, "--http wants an http:// or https:// URL."},
    // A time that is not a number gets the check's own message, not the parser's.
    {{"run", "--command", "true", "--detach-timeout", "abc"}, "--detach-timeout must be greater than 0."},
    {{"start", "web", "--timeout", "abc"}, "--timeout must be greater than 0."},
    {{"wait", "web", "--timeout", "abc"}, "--timeout must be greater than 0."},
    {{"wait", "web", "--interval", "abc"}, "--interval must be greater than 0."},
};

// GoogleTest wants test names that are unique and made of letters, digits or underscores. The
// subcommand supplies the letters and the index makes the name unique: the first case is "run0",
// the first one for start "start10". A case inserted in the middle renumbers those after it, which
// matters to test filters that name them.
INSTANTIATE_TEST_SUITE_P(Options, ValidationTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<ValidationCase>& testInfo) {
                             // front() needs at least one argument, so a case with an empty list
                             // cannot be added.
                             return testInfo.param.args.front() + std::to_string(testInfo.index);
                         });

// "--" ends start's options, and a name or slug beginning with "-" reaches the run and its manager as
// given, never read as options.
TEST_F(CliTest, StartTakesSlugsAndNamesBeginningWithADash) {
    auto unknown = cli({"start", "--", "-dash"});
    // Status 44 shows that "-dash" was taken as a slug and looked up; read as an unknown option it
    // would have ended with 64.
    EXPECT_EQ(unknown.exitCode, 44) << unknown.out << unknown.err;
    EXPECT_NE((unknown.out + unknown.err).find("Command '-dash' not found."), std::string::npos)
        << unknown.out << unknown.err;

    // The name is joined with "=" because a separate "-dash" would look like an option. exec makes
    // the shell become the sleep, so no shell is left between the run and its process.
    auto started = cli({"start", "--command", "exec sleep 3402", "--name=-dash", "--dir=" + work().string()});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    // The slug formed from the name drops the leading dash, so "dash" is the handle for status and
    // stop. Status 0 means the run is up; a saved command that is not running gives 204.
    EXPECT_EQ(cli({"status", "dash"}).exitCode, 0);
    // Ends the sleep, which on its own would last 3402 seconds, close to an hour.
    EXPECT_EQ(cli({"stop", "dash"}).exitCode, 0);
}

TEST_F(CliTest, HiddenInstanceIdOfAnExistingInstanceIsRefused) {
    // The holder has to be still running when its id is tried again, hence the long sleep.
    auto started = cli({"start", "--command", "sleep 3301", "--name", "holder", "--json"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    std::string runId = nlohmann::json::parse(started.out)["runId"];
    // The id is a valid UUID and comes with the manager flag, so neither of the two refusals in
    // the table above applies. What is left to refuse it is the holder's entry in the registry.
    auto result = cli({"run", "--command", "true", "--__detached-manager", "--__instance-id", runId});
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_NE(result.err.find("is already registered"), std::string::npos) << result.err;
}

TEST_F(CliTest, AcceptedBoundariesPassValidation) {
    // Ports 1 and 65535 are accepted: the wait then simply times out on a command that is not running.
    newCommand({"--name", "Idle", "--command", "true"});
    for (const char* port : {"1", "65535"}) {
        // The short timeout bounds the wait, since nothing will ever make this command ready.
        auto result = cli({"wait", "idle", "--port", port, "--timeout", "0.3"});
        // A refused port would end with 64, so 124, the status of a wait that timed out, proves
        // that the number passed the check.
        EXPECT_EQ(result.exitCode, 124) << result.err;
        // The message gives the display name "Idle" although the slug "idle" was passed, so the
        // command was found. It also shows that --port alone implies waiting for readiness.
        EXPECT_NE(result.err.find("waiting for 'Idle' to be ready."), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace runyard::test
