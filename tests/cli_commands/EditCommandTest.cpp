// edit: flag mode, interactive mode and errors.
#include <gtest/gtest.h>

#include "shared/platform/Notification.h"
#include "tests/cli_commands/CliTestSupport.h"

namespace runyard::test {
namespace {

using EditCommand = CatalogueCliTest;

// Flag mode touches just the fields whose flags are given. Environment flags merge by key, so the
// stored PORT=1, HOST=h becomes PORT=2, HOST=h, and fields with no flag, such as command, icon, id
// and sort order, must come back as they were.
TEST_F(EditCommand, FlagModeChangesOnlyTheGivenFields) {
    create("Web", "npm start",
           {"--env", "PORT=1", "--env", "HOST=h", "--pre-command", "make", "--icon", "node"});
    CommandConfig before = storedNamed("Web");
    // The observer has to exist before the edit so that it can count what the edit posts. Changing
    // three fields at once still yields a single notification.
    platform::NotificationObserver observer(platform::commandsChangedNotificationName);

    // Zero is the lowest delay that flag mode takes. The pre-command is trimmed and its curly
    // quotes become plain ones, which gives "mk" in straight quotes.
    ProcessResult result =
        cli({"edit", "web", "--env", "PORT=2", "--restart-delay", "0", "--pre-command", " \u201Cmk\u201D "});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "\u2713 Command 'web' updated.\n");
    EXPECT_EQ(observer.drain(), 1);
    CommandConfig after = storedNamed("Web");
    EXPECT_EQ(after.environmentVariables, (EnvironmentVariables{{"HOST", "h"}, {"PORT", "2"}}));
    EXPECT_EQ(after.restartDelaySeconds, 0);
    EXPECT_EQ(after.preCommand, "\"mk\"");
    EXPECT_EQ(after.command, before.command);
    EXPECT_EQ(after.customIconType, before.customIconType);
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_EQ(after.sortOrder, before.sortOrder);
    // Both times may fall in the same clock step, so equal values have to pass.
    EXPECT_GE(after.updatedAt, before.updatedAt);

    // The old variables are cleared before the new ones are added, so HOST and PORT go and A=1
    // survives. A pre-command of blanks removes the stored one instead of saving spaces.
    ASSERT_EQ(cli({"edit", "web", "--clear-env", "--env", "A=1", "--pre-command", "  "}).exitCode, 0);
    after = storedNamed("Web");
    EXPECT_EQ(after.environmentVariables, (EnvironmentVariables{{"A", "1"}}));
    EXPECT_FALSE(after.preCommand);
    ASSERT_EQ(cli({"edit", "web", "--clear-env"}).exitCode, 0);
    EXPECT_TRUE(storedNamed("Web").environmentVariables.empty());
}

TEST_F(EditCommand, RenamesReportTheNewSlug) {
    create("Api", "a");
    create("Web", "w");
    // Giving the name the command already has leaves the slug alone, so the plain message appears
    // rather than the one about a changed slug.
    ProcessResult same = cli({"edit", "web", "--name", "Web"});
    EXPECT_EQ(same.out, "\u2713 Command 'web' updated.\n");
    // "Api" sorts before "api" (equal names keep the catalogue's binary order), so the rename is numbered.
    ProcessResult renamed = cli({"edit", "web", "--name", "api"});
    EXPECT_EQ(renamed.exitCode, 0);
    EXPECT_EQ(renamed.out, "\u2713 Command updated. Slug changed: web \u2192 api-2\n");
    // With --json and no field flags, edit prints the record without prompting. The command "w"
    // shows that api-2 is the renamed entry and not "Api", whose command is "a".
    ProcessResult json = cli({"edit", "api-2", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(json.out)["slug"], "api-2");
    EXPECT_EQ(nlohmann::json::parse(json.out)["command"], "w");
}

TEST_F(EditCommand, ErrorsLeaveTheCommandUnchanged) {
    create("Web", "w");
    CommandConfig before = storedNamed("Web");
    ProcessResult missing = cli({"edit", "nope", "--name", "x"});
    // An exit status holds only 8 bits, so 404 cannot be returned as it is; the text says 404 and
    // the process returns 44.
    EXPECT_EQ(missing.exitCode, 44);
    EXPECT_EQ(missing.err,
              "Error: 404 \u2014 command 'nope' not found. Run 'runyard list' to see available commands.\n");
    ProcessResult missingJson = cli({"edit", "nope", "--json"});
    EXPECT_EQ(missingJson.exitCode, 44);
    EXPECT_EQ(missingJson.err, "{\n  \"error\" : \"command not found\",\n  \"slug\" : \"nope\"\n}\n");
    EXPECT_EQ(missingJson.out, "");

    const std::vector<std::pair<std::vector<std::string>, std::string>> invalid = {
        {{"--restart-delay", "-1"}, "--restart-delay must be zero or greater."},
        {{"--name", " "}, "--name cannot be empty."},
        {{"--dir", "/no/such"}, "--dir '/no/such' does not exist."},
        {{"--icon", "nope"}, "--icon 'nope' is not a known command type."},
        {{"--env", "=1"}, "--env '=1' has an empty key."},
        {{"--command", "\n"}, "--command cannot be empty."},
    };
    for (const auto& [args, message] : invalid) {
        // A valid --env comes first in each call, so an edit that saved some fields before it met
        // the bad one would show up as NEW=1 in the comparison after the loop.
        std::vector<std::string> argv{"edit", "web", "--env", "NEW=1"};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessResult result = cli(argv);
        EXPECT_EQ(result.exitCode, 64) << message;
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and allows further text after the message.
        EXPECT_EQ(result.err.rfind("Error: " + message, 0), 0u) << result.err;
    }
    EXPECT_EQ(storedNamed("Web"), before);
}

TEST_F(EditCommand, InteractiveModeUsesCurrentValuesAsDefaults) {
    create("Web", "w", {"--pre-command", "make", "--auto-restart", "--restart-delay", "3"});
    // Name kept, command changed, directory kept, pre-command kept, auto-restart kept, delay -2.
    ProcessResult result = cli({"edit", "web"}, "\nnew-cmd --x\n\n\n\n-2\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string rule;
    for (int i = 0; i < 20; ++i)
        rule += "\u2500";
    EXPECT_EQ(result.out.rfind("\nEdit command: Web\n" + rule + "\n\nName [Web]: ", 0), 0u) << result.out;
    // Answers read from a pipe are not echoed, so the prompts follow one another with no line
    // break between them.
    EXPECT_NE(result.out.find("Name [Web]: Command [w]: "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(
                  "Pre-command [make]: Auto-restart on crash? (Y/n): Auto-restart delay (seconds) [3]: "),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(result.out.ends_with("\n\u2713 Command 'web' updated successfully.\n"));
    CommandConfig stored = storedNamed("Web");
    EXPECT_EQ(stored.command, "new-cmd --x");
    EXPECT_EQ(stored.preCommand, "make");
    EXPECT_TRUE(stored.autoRestart);
    // Interactive mode stores a negative delay, while flag mode rejects -1 with exit code 64.
    EXPECT_EQ(stored.restartDelaySeconds, -2);

    // A delay that is not a number keeps the old one; ended input keeps everything else.
    ASSERT_EQ(cli({"edit", "web"}, "\n\n\n\ny\nsoon\n").exitCode, 0);
    EXPECT_EQ(storedNamed("Web").restartDelaySeconds, -2);
    // With no input at all, each prompt falls back to its current value and the edit still
    // succeeds.
    ASSERT_EQ(cli({"edit", "web"}).exitCode, 0);
    EXPECT_EQ(storedNamed("Web").preCommand, "make");
    EXPECT_EQ(storedNamed("Web").command, "new-cmd --x");
}

TEST_F(EditCommand, InteractiveRenameCanBeCancelled) {
    create("Web", "w");
    CommandConfig before = storedNamed("Web");
    platform::NotificationObserver observer(platform::commandsChangedNotificationName);
    // The new name would change the slug, so the confirmation comes straight after the name
    // prompt. Answering "n" ends the edit before the other questions, with exit code 0, nothing
    // saved and no notification.
    ProcessResult result = cli({"edit", "web"}, "Backend\nn\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(
        result.out.find(
            "Name [Web]: \n\u26A0 Slug will change: web \u2192 backend\nProceed? (Y/n): Edit cancelled.\n"),
        std::string::npos)
        << result.out;
    EXPECT_EQ(storedNamed("Web"), before);
    EXPECT_EQ(observer.drain(), 0);

    // This relies on the cancelled edit having left the slug "web" in place. Input ends after "y",
    // so the remaining fields keep their values, and the closing message already uses the new
    // slug.
    ProcessResult accepted = cli({"edit", "web"}, "Backend\ny\n");
    EXPECT_EQ(accepted.exitCode, 0);
    EXPECT_TRUE(accepted.out.ends_with("\u2713 Command 'backend' updated successfully.\n")) << accepted.out;
}

} // namespace
} // namespace runyard::test
