// How a command becomes a shell process: splitting chains, spotting directory changes, the child's
// environment, shell and working directory.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runyard/engine/supervision/ShellLauncher.h"
#include "tests/support/TempEnvironment.h"

namespace runyard {
namespace {

// A part is trimmed and an empty one dropped, so leading, trailing or doubled operators yield no
// blank commands. In "a &&& b" the first two ampersands form the operator and the third stays with
// the next part, giving "& b".
TEST(CommandSplitter, SplitsAtAndOperatorsOutsideQuotes) {
    using Parts = std::vector<std::string>;
    // A backslash-escaped quote opens no quoted section, so the operator after it still splits.
    // The last case uses curly quotes, which come back as straight ones and protect the operator
    // between them.
    const std::vector<std::pair<std::string, Parts>> cases = {
        {"a && b", {"a", "b"}},
        {"a&&b", {"a", "b"}},
        {"a & b", {"a & b"}},
        {"echo 'x && y' && z", {"echo 'x && y'", "z"}},
        {"echo \"x && y\" && z", {"echo \"x && y\"", "z"}},
        {"a &&& b", {"a", "& b"}},
        {"&& a &&", {"a"}},
        {"a && && b", {"a", "b"}},
        {"", {}},
        {"   \n ", {}},
        {"echo \\\" && date", {"echo \\\"", "date"}},
        {"\xE2\x80\x9C"
         "a && b"
         "\xE2\x80\x9D",
         {"\"a && b\""}},
    };
    for (const auto& [text, parts] : cases)
        EXPECT_EQ(CommandSplitter::splitChain(text), parts) << text;
}

TEST(CommandSplitter, DetectsDirectoryChanges) {
    // The word cd must begin a part of the chain and be followed by whitespace or the part's end;
    // that rules out "cdk deploy" and "echo cd".
    EXPECT_TRUE(CommandSplitter::containsDirectoryChange("cd web && npm start"));
    EXPECT_TRUE(CommandSplitter::containsDirectoryChange("npm ci && cd"));
    EXPECT_TRUE(CommandSplitter::containsDirectoryChange("make && cd\tbuild"));
    EXPECT_FALSE(CommandSplitter::containsDirectoryChange("cdk deploy"));
    EXPECT_FALSE(CommandSplitter::containsDirectoryChange("echo cd"));
    EXPECT_FALSE(CommandSplitter::containsDirectoryChange(""));
}

TEST(ShellLauncher, EnvironmentShellAndDirectories) {
    test::TempEnvironment env;
    // A different inherited value shows that the merge replaces TERM instead of merely filling it
    // in when absent.
    env.set("TERM", "vt100");
    env.set("SHELL", "/opt/fish");
    EXPECT_EQ(ShellLauncher::loginShell(), "/opt/fish");
    auto environment = ShellLauncher::mergedEnvironment(std::nullopt);
    EXPECT_EQ(environment["TERM"], "xterm-256color");
    EXPECT_EQ(environment["FORCE_COLOR"], "1");
    EXPECT_EQ(environment["CLICOLOR_FORCE"], "1");
    EXPECT_EQ(environment["COLORTERM"], "truecolor");
    EXPECT_EQ(environment["PYTHONUNBUFFERED"], "1");
    EXPECT_EQ(environment["HOME"], env.home().string());
    // Values passed by the caller are applied over the built-in ones, so "dumb" beats
    // "xterm-256color".
    EXPECT_EQ(ShellLauncher::mergedEnvironment(ChildEnvironment{{"TERM", "dumb"}})["TERM"], "dumb");

    EXPECT_TRUE(ShellLauncher::isExistingDirectory("~"));
    EXPECT_FALSE(ShellLauncher::isExistingDirectory("~/missing"));
    // The path now exists but is a regular file, so existence alone is not enough.
    test::writeFile(env.home() / "file", "x");
    EXPECT_FALSE(ShellLauncher::isExistingDirectory("~/file"));

    // The trimmed command travels as one argument after -c, so it needs no extra quoting. The
    // tilde is expanded even though this test never creates src/app.
    const auto invocation = ShellLauncher::shellInvocation("  npm run dev\n", "~/src/app", std::nullopt);
    EXPECT_EQ(invocation.program, "/opt/fish");
    EXPECT_EQ(invocation.arguments, (std::vector<std::string>{"-l", "-i", "-c", "npm run dev"}));
    EXPECT_EQ(invocation.workingDirectory, (env.home() / "src/app").string());
}

} // namespace
} // namespace runyard
