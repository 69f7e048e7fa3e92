// The root command: help, version, usage errors, styling and completion scripts.
#include <gtest/gtest.h>

#include "shared/platform/Which.h"
#include "tests/cli_commands/CliTestSupport.h"

namespace runyard::test {
namespace {

using RootCommand = CatalogueCliTest;

TEST_F(RootCommand, NoArgumentsPrintsHelpWithTheTwelveSubcommandsInOrder) {
    ProcessResult result = cli({});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(
        result.out.find("Runyard CLI - Run, start, inspect, read the output of, and stop saved commands from "
                        "your terminal"),
        std::string::npos);
    // Each search starts at the previous match, so a name listed ahead of its predecessor is not
    // found: order is checked along with presence.
    size_t position = 0;
    for (const char* name : {"list", "run", "start", "new", "edit", "delete", "open", "status", "wait",
                             "logs", "stop", "details"}) {
        // The newline, the two spaces and the trailing space tie the name to a row of the listing.
        // Without them "start" would already match in the description at the top.
        size_t found = result.out.find(std::string("\n  ") + name + " ", position);
        ASSERT_NE(found, std::string::npos) << name << " missing or out of order in:\n" << result.out;
        position = found;
    }
    EXPECT_EQ(result.err, "");
}

TEST_F(RootCommand, UsageErrorsExit64WithMessageAndUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"frobnicate"},
        {"--bogus"},
        {"list", "--bogus"},
        {"details"},
        {"new", "--restart-delay", "soon"},
        {"--generate-completion-script", "tcsh"},
    };
    for (const auto& args : cases) {
        ProcessResult result = cli(args);
        EXPECT_EQ(result.exitCode, 64) << args[0];
        // rfind with position 0 can match only at the very start, so this is a prefix test:
        // anything printed before "Error: " gives npos.
        EXPECT_EQ(result.err.rfind("Error: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("Usage: runyard"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(RootCommand, HelpAndVersionExitZero) {
    ProcessResult version = cli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("Runyard ", 0), 0u) << version.out;

    ProcessResult help = cli({"delete", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The expected text contains the line break between "--force" and "was", so a change of the
    // wrapping width fails here just as a change of wording does.
    EXPECT_NE(
        help.out.find("Never prompts for confirmation, on a terminal or otherwise.\n\nExit codes: 0 deleted "
                      "\u00B7 44 (printed 404) unknown slug \u00B7 46 running and --force\nwas not passed."),
        std::string::npos)
        << help.out;
    ProcessResult runHelp = cli({"run", "--help"});
    EXPECT_EQ(runHelp.exitCode, 0);
    EXPECT_EQ(runHelp.out.find("__"), std::string::npos) << "hidden options must stay hidden";
}

TEST_F(RootCommand, ErrorPrefixIsColouredOnlyWhenStandardOutputIsATerminal) {
    ProcessResult piped = cli({"details", "nope"});
    // The message says 404 but the status is 44: an exit status keeps only its low eight bits, in
    // which 404 would read as 148.
    EXPECT_EQ(piped.exitCode, 44);
    EXPECT_EQ(piped.err, "Error: 404 \u2014 command 'nope' not found. Run 'runyard list' to see available "
                         "commands.\n");

    ProcessResult terminal = runOnTerminal({"details", "nope"});
    EXPECT_EQ(terminal.exitCode, 44);
    EXPECT_EQ(terminal.err.rfind("\x1b[31mError:\x1b[0m 404", 0), 0u) << terminal.err;
}

TEST_F(RootCommand, CompletionScriptsCoverTheWholeTree) {
    for (const std::string shell : {"bash", "zsh", "fish"}) {
        ProcessResult result = cli({"--generate-completion-script", shell});
        // Stops the test at once, because an empty script would pass the syntax check below.
        ASSERT_EQ(result.exitCode, 0) << shell << result.err;
        for (const char* word : {"details", "if-not-exists", "clear-env", "force", "python"})
            EXPECT_NE(result.out.find(word), std::string::npos) << shell << " lacks " << word;
        EXPECT_EQ(result.out.find("__detached"), std::string::npos) << shell;
        auto interpreter = platform::which(shell);
        // A shell that is not installed loses only the syntax check; the searches above have
        // already run on its script.
        if (!interpreter) continue;
        auto script = writeFile(env.root() / ("completion." + shell), result.out);
        // With -n the shell parses the script without running it.
        ProcessResult check = runProcess({interpreter->string(), "-n", script.string()});
        EXPECT_EQ(check.exitCode, 0) << shell << ": " << check.err;
    }
}

TEST_F(RootCommand, BashCompletionOffersSubcommandsAndOptions) {
    auto bash = platform::which("bash");
    if (!bash) GTEST_SKIP() << "no bash";
    ProcessResult script = cli({"--generate-completion-script", "bash"});
    auto file = writeFile(env.root() / "completion.bash", script.out);
    // Plays the part of an interactive bash: it sets the words typed and the zero-based index of
    // the one being completed, calls the completion function and prints the candidates on one
    // line. In the last probe "runyard" is word 0, so "py" is word 3.
    std::string probe =
        "source '" + file.string() +
        "'; COMP_WORDS=(runyard de); COMP_CWORD=1; _runyard; echo \"${COMPREPLY[*]}\"; "
        "COMP_WORDS=(runyard new --ic); COMP_CWORD=2; _runyard; echo \"${COMPREPLY[*]}\"; "
        "COMP_WORDS=(runyard new --icon py); COMP_CWORD=3; _runyard; echo \"${COMPREPLY[*]}\"";
    ProcessResult result = runProcess({bash->string(), "-c", probe});
    // "py" follows --icon, so the candidates are values of that option and not further options.
    EXPECT_EQ(result.out, "delete details\n--icon\npython pytest\n") << result.err;
}

} // namespace
} // namespace runyard::test
