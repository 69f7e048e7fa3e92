// list and details.
#include <gtest/gtest.h>

#include "shared/catalogue/CatalogueDatabase.h"
#include "shared/catalogue/StorageLocation.h"
#include "tests/cli_commands/CliTestSupport.h"

namespace runyard::test {
namespace {

using ListCommand = CatalogueCliTest;
using DetailsCommand = CatalogueCliTest;

// Repeats the box-drawing line character count times. It takes three bytes in UTF-8, so the string
// constructor that repeats a single char cannot build this.
std::string rule(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += "\u2500";
    return text;
}

TEST_F(ListCommand, EmptyCatalogue) {
    ProcessResult result = cli({"list"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "No saved commands. Use 'runyard new' to create one.\n");
}

// The rule spans the slug column, the name column and 46 more: gaps of 2 and 4, plus 40 for the
// command whatever its real length. With one short row the headings set the widths, so 4 + 4 + 46
// = 54.
TEST_F(ListCommand, TableWidthsTruncationAndOrder) {
    create("db", "redis-server");
    ProcessResult one = cli({"list"});
    EXPECT_EQ(one.out, "\nSLUG  NAME    COMMAND\n" + rule(54) + "\ndb    db      redis-server\n\n");

    // One character over the limit of 40 is cut to 37 plus three dots, again 40 wide, while
    // exactly 40 is printed whole.
    const std::string long41 = "abcdefghijklmnopqrstuvwxyz0123456789ABCDE"; // 41 characters
    const std::string exact40 = long41.substr(0, 40);
    // This name is 6 characters wide on screen but 10 bytes long, so padding by bytes would shift
    // the COMMAND column. Its slug drops the space and the emoji.
    create("Caf\u00E9 \U0001F680", long41);
    create("web", exact40);
    // "Web" is created last yet gets the slug "web", and the older "web" is shown as "web-2": the
    // numbering follows catalogue order, not creation order.
    ASSERT_EQ(cli({"new"}, "Web\nsecond\n\n\n\n").exitCode, 0); // only interactive mode allows a repeat
    ProcessResult result = cli({"list"});
    EXPECT_EQ(result.exitCode, 0);
    // Widths count user-perceived characters; "Web" and "web" compare equal and keep the catalogue's
    // binary order, so "Web" comes first.
    std::string expected = "\nSLUG   NAME      COMMAND\n" + rule(5 + 6 + 46) + "\n" +
                           "caf\u00E9   Caf\u00E9 \U0001F680    " + long41.substr(0, 37) + "...\n" +
                           "db     db        redis-server\n" + "web    Web       second\n" +
                           "web-2  web       " + exact40 + "\n\n";
    EXPECT_EQ(result.out, expected);
}

TEST_F(ListCommand, StylesOnlyHeaderAndCommandsOnATerminal) {
    create("db", "redis-server");
    EXPECT_EQ(cli({"list"}).out.find('\x1b'), std::string::npos);
    // The padding stays outside the escape codes and matches the plain table, so styling must not
    // count towards column widths.
    ProcessResult terminal = runOnTerminal({"list"});
    EXPECT_NE(terminal.out.find("\x1b[1mSLUG  NAME    COMMAND\x1b[0m"), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find("db    db      \x1b[2mredis-server\x1b[0m"), std::string::npos)
        << terminal.out;
}

TEST_F(ListCommand, ARowWhoseIdIsNoUuidIsLeftOutOfTheList) {
    create("db", "redis-server");
    {
        // The inner scope lets go of the test's own database handle before the tool runs. The
        // update has no WHERE clause, which is fine with a single row stored.
        auto queue = CatalogueDatabase::open(StorageLocation::custom(storage.string()));
        queue->write([](db::Connection& c) { c.execute("UPDATE command_configs SET id = 'abc'"); });
    }
    // One unreadable row does not fail the listing: the warning goes to standard error, the row is
    // missing from standard output and the exit code stays 0.
    ProcessResult result = cli({"list"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("Skipping unreadable saved command 'db' (id abc): Invalid UUID: abc"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("redis-server"), std::string::npos);
}

TEST_F(DetailsCommand, HumanOutputOfAStoppedCommand) {
    create("Web", "npm run dev",
           {"--dir", "/tmp", "--env", "PORT=1", "--pre-command", "  ", "--icon", "node"});
    ProcessResult result = cli({"details", "web"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The compared prefix stops at "Created" because the time after it differs on each run. It
    // also proves that a blank pre-command gets no line of its own.
    EXPECT_EQ(result.out.rfind("\nWeb  \u25CB stopped\n" + rule(24) +
                                   "\n"
                                   "Slug            web\n"
                                   "Command         npm run dev\n"
                                   "Working dir     /tmp\n"
                                   "Environment     1 var: PORT\n"
                                   "Auto-restart    off\n"
                                   "Icon            node\n"
                                   "Created         ",
                               0),
              0u)
        << result.out;
    EXPECT_NE(result.out.find("\nLast run        never\n\n"), std::string::npos);
    EXPECT_EQ(result.out.find("1="), std::string::npos) << "values are never printed";

    // The name has 20 characters and its rule is 32 wide, so the rule grows with the title; the
    // short "Web" above gets 24.
    create("Twenty characters!!!", "x", {"--auto-restart", "--restart-delay", "7"});
    ProcessResult other = cli({"details", "twenty-characters"});
    EXPECT_NE(other.out.find("\n" + rule(32) + "\n"), std::string::npos);
    EXPECT_NE(other.out.find("Environment     none\n"), std::string::npos);
    EXPECT_NE(other.out.find("Auto-restart    on (7s delay)\n"), std::string::npos);
    EXPECT_EQ(other.out.find("Pre-command"), std::string::npos);
    EXPECT_EQ(other.out.find("Icon"), std::string::npos);
}

TEST_F(DetailsCommand, JsonRecordLeavesOutAbsentFieldsAndShowsNoSecrets) {
    const std::string dir = env.root().string();
    create("API", "serve", {"--dir", dir, "--env", "PORT=80", "--env", "api_key=secret", "--env", "DEBUG=1"});
    ProcessResult result = cli({"details", "api", "--json"});
    ASSERT_EQ(result.exitCode, 0);
    // The tool writes each slash in JSON as \/, so /tmp appears as \/tmp. Parsing would undo that,
    // so the raw text is searched.
    std::string escaped;
    for (char c : dir)
        escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    EXPECT_NE(result.out.find("\"workingDirectory\" : \"" + escaped + "\""), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("secret"), std::string::npos);
    // The ordered type keeps keys as they were written, whereas the plain json type would sort
    // them and hide a change of order.
    auto record = nlohmann::ordered_json::parse(result.out);
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"slug", "name", "command", "workingDirectory",
                                              "environmentKeys", "autoRestart", "restartDelaySeconds",
                                              "createdAt", "updatedAt", "status"}));
    // Keys come out in byte order, not in the order given: capitals sort before lower case, so
    // api_key is last.
    EXPECT_EQ(record["environmentKeys"], nlohmann::json({"DEBUG", "PORT", "api_key"}));
    EXPECT_EQ(record["status"], nlohmann::ordered_json::parse(R"({"state":"stopped","instances":[]})"));
    EXPECT_TRUE(record["createdAt"].get<std::string>().ends_with("Z"));
}

TEST_F(DetailsCommand, UnknownSlug) {
    ProcessResult text = cli({"details", "Web"});
    EXPECT_EQ(text.exitCode, 44);
    EXPECT_EQ(text.out, "");
    ProcessResult json = cli({"details", "nope", "--json"});
    EXPECT_EQ(json.exitCode, 44);
    // In JSON mode the not-found record is the answer itself, so it goes to standard output and
    // standard error stays empty, unlike edit --json, which reports on standard error.
    EXPECT_EQ(json.out,
              "{\n  \"slug\" : \"nope\",\n  \"state\" : \"not_found\",\n  \"httpStatus\" : 404\n}\n");
    EXPECT_EQ(json.err, "");
}

TEST_F(DetailsCommand, ShowsLiveInstances) {
    create("Worker", "sleep 60");
    RuntimeInstance run = registerRun(storedNamed("Worker"), "exec sleep 60");
    ProcessResult result = cli({"details", "worker"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Worker  \u25CF running\n"), std::string::npos) << result.out;
    std::string pid = std::to_string(run.leafPid);
    // The PID column is as wide as the number but never narrower than its heading. For pid 48213
    // the width is 5, so "PID" is followed by 5 + 2 - 3 = 4 spaces and the rule is 5 + 6 + 26 = 37
    // wide.
    size_t pidWidth = std::max<size_t>(3, pid.size());
    std::string header = "PID" + std::string(pidWidth + 2 - 3, ' ') + "UPTIME    STATE       SOURCE  ";
    EXPECT_NE(result.out.find("\n\n" + header + "\n" + rule(pidWidth + 6 + 26) + "\n" + pid),
              std::string::npos)
        << result.out;
    // The uptime between the pid and the state changes as the test runs, so the row is checked in
    // two pieces around it.
    EXPECT_NE(result.out.find("running     cli     \n\n"), std::string::npos) << result.out;

    auto record = details("worker");
    EXPECT_EQ(record["status"]["state"], "running");
    ASSERT_EQ(record["status"]["instances"].size(), 1u);
    EXPECT_EQ(record["status"]["instances"][0]["pid"], run.leafPid);
    EXPECT_EQ(record["status"]["instances"][0]["source"], "cli");
}

} // namespace
} // namespace runyard::test
