// new: flag mode, interactive mode, validation and the change notification.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "shared/platform/Notification.h"
#include "tests/cli_commands/CliTestSupport.h"

namespace runyard::test {
namespace {

using NewCommand = CatalogueCliTest;

// Runs the tool with `new` and compares its exit code, its output and the stored record. Flag mode
// takes its values from the arguments and refuses with 45 for a taken slug or 64 for a bad value.
// Without field flags the tool asks its questions and reads the answers line by line from standard
// input. A successful creation posts one change notification, which an observer made before the
// call counts, while a refusal or a no-op posts none.
TEST_F(NewCommand, FlagModeStoresDefaultsAndPostsTheChange) {
    platform::NotificationObserver observer(platform::commandsChangedNotificationName);
    ASSERT_TRUE(observer.isValid());
    ProcessResult result = cli({"new", "--name", "  Web Server ", "--command", "npm run dev"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The name is trimmed before the slug is formed: "  Web Server " becomes "Web Server" and then
    // "web-server".
    EXPECT_EQ(result.out, "\u2713 Command 'web-server' created.\n");
    EXPECT_EQ(observer.drain(), 1);

    // The lookup uses the trimmed name, because that is the one stored. Fields not given as flags
    // hold their defaults.
    CommandConfig stored = storedNamed("Web Server");
    EXPECT_EQ(stored.sortOrder, 0);
    EXPECT_FALSE(stored.autoRestart);
    EXPECT_EQ(stored.restartDelaySeconds, 5);
    EXPECT_TRUE(stored.environmentVariables.empty());
    // Without --dir, the full path of the current directory is stored, so the command does not
    // depend on where it is run from later.
    EXPECT_EQ(stored.workingDirectory, std::filesystem::current_path().string());
    EXPECT_FALSE(stored.customIconType);
    EXPECT_FALSE(stored.preCommand);
    EXPECT_FALSE(stored.lastRunAt);

    create("Second", "x");
    // Order numbers follow creation: the first command got 0, so this one gets 1.
    EXPECT_EQ(storedNamed("Second").sortOrder, 1);
}

// The slug decides, not the name: "WEB" forms "web", which the first create already took. That is
// an error by default and a success with --if-not-exists, and in neither case may the stored
// command "a" change to "b".
TEST_F(NewCommand, ExistingSlugIsRefusedOrANoOp) {
    create("Web", "a");
    // Made after create, so the notification for that creation is not counted by the drain at the
    // end.
    platform::NotificationObserver observer(platform::commandsChangedNotificationName);
    struct Case {
        std::vector<std::string> extra;
        int exitCode;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{},
         45,
         "",
         "Error: Command 'web' already exists. Pass --if-not-exists to make this a no-op, or choose a "
         "different "
         "--name.\n"},
        {{"--if-not-exists"}, 0, "Command 'web' already exists \u2014 nothing to do.\n", ""},
        {{"--json"}, 45, "", "{\n  \"error\" : \"slug already exists\",\n  \"slug\" : \"web\"\n}\n"},
        // The slug check comes before the delay check.
        {{"--restart-delay=-1"}, 45, "", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"new", "--name", "WEB", "--command", "b"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ProcessResult result = cli(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << args.back();
        EXPECT_EQ(result.out, c.out) << args.back();
        // An empty err leaves standard error unchecked. The --restart-delay row needs this, as it
        // is only about 45 winning over the 64 that a negative delay gives on its own.
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err) << args.back();
        }
    }
    // With --json the no-op prints the existing record, so the command is still "a" and not the
    // "b" passed here.
    ProcessResult json = cli({"new", "--name", "web", "--command", "b", "--if-not-exists", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(json.out)["command"], "a");
    EXPECT_EQ(observer.drain(), 0) << "nothing was written, so nothing is posted";
    EXPECT_EQ(stored().size(), 1u);
}

// Interactive mode does not refuse a taken slug but numbers it. The numbered slug then blocks flag
// mode like any other: the name "web 2" forms "web-2", which the second Web already holds.
TEST_F(NewCommand, NumberedSlugOfADuplicateCountsAsTaken) {
    create("Web", "a");
    // A second "Web" can only come from the app or interactive mode; interactive mode numbers it.
    ProcessResult interactive = cli({"new"}, "Web\nb\n\n\nn\n");
    ASSERT_EQ(interactive.exitCode, 0) << interactive.err;
    EXPECT_NE(interactive.out.find("\u26A0 Slug 'web' already exists. Using 'web-2' instead.\n"),
              std::string::npos)
        << interactive.out;
    EXPECT_NE(interactive.out.find("\n\u2713 Command 'web-2' created successfully.\n"), std::string::npos);
    ProcessResult refused = cli({"new", "--name", "web 2", "--command", "c"});
    EXPECT_EQ(refused.exitCode, 45);
}

// Each row breaks one rule, and nothing may be stored for any of them.
TEST_F(NewCommand, ValidationErrorsExit64AndWriteNothing) {
    // A regular file, so that --dir can be given a path that exists but is not a directory.
    writeFile(env.root() / "afile", "x");
    const std::string file = (env.root() / "afile").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--json"}, "--name is required when creating a command non-interactively."},
        {{"--name", "x"}, "--command is required when creating a command non-interactively."},
        {{"--name", "", "--command", "x"}, "--name cannot be empty."},
        {{"--name", "!!!", "--command", "x"}, "--name '!!!' contains no characters that can form a slug."},
        {{"--name", "x", "--command", " "}, "--command cannot be empty."},
        {{"--name", "x", "--command", "y", "--dir", "  "}, "--dir cannot be empty."},
        {{"--name", "x", "--command", "y", "--dir", "/no/such/dir"}, "--dir '/no/such/dir' does not exist."},
        {{"--name", "x", "--command", "y", "--dir", file}, "--dir '" + file + "' is not a directory."},
        {{"--name", "x", "--command", "y", "--icon", ""},
         "--icon '' is not a known command type.\nValid values: ansible, "},
        {{"--name", "x", "--command", "y", "--icon", "py"},
         "--icon 'py' is not a known command type.\nValid values: "},
        {{"--name", "x", "--command", "y", "--env", "HOST"}, "--env 'HOST' is not KEY=VALUE (no '=' found)."},
        {{"--name", "x", "--command", "y", "--env", "A=1", "--env", " =1"}, "--env ' =1' has an empty key."},
        {{"--name", "x", "--command", "y", "--restart-delay=-1"}, "--restart-delay must be zero or greater."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"new"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult result = cli(args);
        EXPECT_EQ(result.exitCode, 64) << c.message;
        // rfind from position 0 tests for a prefix, which lets the --icon rows stop before the
        // full list of types.
        EXPECT_EQ(result.err.rfind("Error: " + c.message, 0), 0u) << result.err;
        EXPECT_NE(result.err.find("Usage: runyard new"), std::string::npos);
        // This holds for the --json row too: validation errors stay plain text on standard error.
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(stored().empty());
}

// Commands and pre-commands are trimmed and get straight quotes, the icon is trimmed and
// lower-cased, and environment values are kept character for character.
TEST_F(NewCommand, ValuesAreNormalisedOrStoredVerbatim) {
    // Mixes quotes, backslashes, SQL text, non-ASCII characters and a line break. A value pasted
    // unescaped into a statement or into JSON would come back changed or break it.
    const std::string awkward =
        "echo \"it's\" \\\\ 'x'; DROP TABLE command_configs; -- \u00FC\u00F1\u00EF \U0001F680\nline2";
    // The last of a repeated flag wins: auto-restart goes on, off and on again and ends true, and
    // A=1 followed by A=2 stores 2.
    ProcessResult result = cli({"new",
                                "--name",
                                "Caf\u00E9 \"quoted\" \\ name",
                                "--command",
                                "  \u201Cnpm\u201D run \u2018dev\u2019 \n",
                                "--pre-command",
                                " \u201Cmake\u201D ",
                                "--env",
                                " KEY =a=b ",
                                "--env",
                                "EMPTY=",
                                "--env",
                                "Q=" + awkward,
                                "--env",
                                "A=1",
                                "--env",
                                "A=2",
                                "--auto-restart",
                                "--no-auto-restart",
                                "--auto-restart",
                                "--restart-delay",
                                "0",
                                "--icon",
                                " Docker ",
                                "--dir",
                                "~",
                                "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto record = nlohmann::json::parse(result.out);
    // The accented letter stays in the slug, while each run of spaces, quotes and backslashes
    // becomes a single hyphen.
    EXPECT_EQ(record["slug"], "caf\u00E9-quoted-name");
    EXPECT_EQ(record["command"], "\"npm\" run 'dev'");
    EXPECT_EQ(record["preCommand"], "\"make\"");
    EXPECT_EQ(record["customIconType"], "docker");
    // "~" passes the check that refuses missing directories, yet it is stored unexpanded.
    EXPECT_EQ(record["workingDirectory"], "~");
    EXPECT_EQ(record["autoRestart"], true);
    EXPECT_EQ(record["restartDelaySeconds"], 0);
    // Keys come out sorted, and A appears once although it was given twice.
    EXPECT_EQ(record["environmentKeys"], nlohmann::json({"A", "EMPTY", "KEY", "Q"}));
    EXPECT_EQ(result.out.find("DROP"), std::string::npos) << "environment values are never printed";

    CommandConfig stored = storedNamed("Caf\u00E9 \"quoted\" \\ name");
    // " KEY =a=b " is split at the first "=". The key is trimmed, but the value keeps its own "="
    // and its trailing space.
    EXPECT_EQ(stored.environmentVariables.at("KEY"), "a=b ");
    EXPECT_EQ(stored.environmentVariables.at("EMPTY"), "");
    EXPECT_EQ(stored.environmentVariables.at("Q"), awkward);
    EXPECT_EQ(stored.environmentVariables.at("A"), "2");

    create("Awk", awkward);
    EXPECT_EQ(details("awk")["command"], awkward);
    ProcessResult blankPre = cli({"new", "--name", "Blank", "--command", "x", "--pre-command", " \t "});
    EXPECT_EQ(blankPre.exitCode, 0);
    // A pre-command of only white space counts as none, whereas a blank --command is an error.
    EXPECT_FALSE(storedNamed("Blank").preCommand);
}

// Answers are read in this order: name, command, directory, pre-command, auto-restart, delay. The
// empty first line makes the tool ask for the name again. A missing program or directory only
// gives a warning, and the command is stored all the same.
TEST_F(NewCommand, InteractiveModeAsksForEachField) {
    const std::string dir = env.root().string();
    ProcessResult result = cli({"new"}, "\n  My App  \nnosuchprogram-xyz --flag && ls -l\n" + dir +
                                            "/missing\nmake prep\ny\nabc\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Piped answers are not echoed, so the error follows "Name: " on the same line.
    EXPECT_EQ(result.out.rfind(
                  "\nCreate a new command\n" + std::string() +
                      "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                      "\u2500\u2500\u2500\u2500\u2500\u2500\n\nName: Error: Name is required.\nName: ",
                  0),
              0u)
        << result.out;
    EXPECT_NE(
        result.out.find("\u26A0 'nosuchprogram-xyz' not found in PATH. The command may fail at runtime.\n"),
        std::string::npos);
    EXPECT_EQ(result.out.find("'ls' not found"), std::string::npos);
    EXPECT_NE(result.out.find("\u26A0 Working directory '" + dir + "/missing' does not exist.\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("Auto-restart on crash? (y/N): Auto-restart delay (seconds) [5]: "),
              std::string::npos);
    EXPECT_NE(result.out.find("\n\u2713 Command 'my-app' created successfully.\n"), std::string::npos);

    CommandConfig stored = storedNamed("My App");
    EXPECT_EQ(stored.command, "nosuchprogram-xyz --flag && ls -l");
    EXPECT_EQ(stored.workingDirectory, dir + "/missing");
    EXPECT_EQ(stored.preCommand, "make prep");
    EXPECT_TRUE(stored.autoRestart);
    EXPECT_EQ(stored.restartDelaySeconds, 5) << "a delay that is not a number gives 5";
}

// If input ends before both name and command are known, the tool exits with 0 and stores nothing.
TEST_F(NewCommand, InteractiveModeEndsQuietlyWhenInputEnds) {
    // With no input at all, the question that is repeated for an empty name must stop instead of
    // asking for ever.
    ProcessResult closed = cli({"new"});
    EXPECT_EQ(closed.exitCode, 0);
    EXPECT_NE(closed.out.find("Create a new command"), std::string::npos);
    EXPECT_TRUE(closed.out.ends_with("Name: ")) << closed.out;
    // --if-not-exists sets no field, so the tool still asks its questions.
    ProcessResult halfway = cli({"new", "--if-not-exists"}, "Name only\n");
    EXPECT_EQ(halfway.exitCode, 0);
    EXPECT_TRUE(halfway.out.ends_with("Command: "));
    EXPECT_TRUE(stored().empty());

    // Later questions take their defaults.
    ProcessResult defaults = cli({"new"}, "Quick\nrun\n");
    EXPECT_EQ(defaults.exitCode, 0);
    CommandConfig quick = storedNamed("Quick");
    EXPECT_EQ(quick.workingDirectory, std::filesystem::current_path().string());
    EXPECT_FALSE(quick.autoRestart);
    EXPECT_FALSE(quick.preCommand);
}

} // namespace
} // namespace runyard::test
