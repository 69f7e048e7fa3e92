/*
 * Checks the shell scripts that wrap a command: first their text, then what happens when bash or
 * fish really runs them, then the folder they are written to. A request goes through
 * runScriptText() for the text alone or through writeRunScript() for a file on disk. The tests
 * that run a script have the command leave a marker file, so its content or absence shows where
 * the command ran or that it did not. Those that write files set up a TerminalEnvironment first,
 * which keeps the runtime and cache folders temporary.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "Runyard/integrations/RunScript.h"
#include "shared/platform/Which.h"
#include "tests/integrations/IntegrationFixtures.h"

namespace runyard::terminal {
namespace {

namespace fs = std::filesystem;
using testing::TerminalEnvironment;

// Fields not set here keep their defaults, so a test changes just the options it looks at.
RunScriptRequest request(const QString& directory, const QString& command) {
    RunScriptRequest r;
    r.name = "web server";
    r.directory = directory;
    r.command = command;
    r.shell = "/bin/bash";
    return r;
}

// Uses lstat so that a link would report its own mode and not its target's. The mask drops the
// file type bits; if lstat fails, the zeroed struct gives 0, which matches none of the expected
// modes.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(RunScript, ShebangAndFinalExecFollowTheOptions) {
    // Keeping the shell open changes both ends of the script: the shebang gains -li, and the last
    // line replaces the script with a login shell instead of ending after the command.
    struct Case {
        bool shebang, keepOpen;
        QString first, last;
    } cases[] = {
        {true, false, "#!/bin/bash", "echo hi"},
        {true, true, "#!/bin/bash -li", "exec '/bin/bash' -l"},
        {false, false, "printf '\\n'", "echo hi"},
    };
    for (const auto& c : cases) {
        // The blanks and the newline around the command must be gone from the script, since the
        // last line is compared with a bare "echo hi".
        RunScriptRequest r = request("/tmp", "  echo hi \n");
        r.includeShebang = c.shebang;
        r.keepShellOpen = c.keepOpen;
        QStringList lines = runScriptText(r, "1.2").value().split('\n');
        // The text ends with a newline, so split() yields one empty element at the end. It is
        // removed to make last() the script's real last line.
        ASSERT_EQ(lines.last(), "");
        lines.removeLast();
        EXPECT_EQ(lines.first(), c.first);
        EXPECT_EQ(lines.last(), c.last);
    }
    // A shell path with spaces cannot sit in a plain shebang line.
    RunScriptRequest spaced = request("/tmp", "true");
    spaced.shell = "/opt/my shell/sh";
    // With -S, env splits the rest of the line itself and honours the quotes, so the path with the
    // space stays one word.
    EXPECT_EQ(runScriptText(spaced, "1").value().section('\n', 0, 0), "#!/usr/bin/env -S '/opt/my shell/sh'");
}

TEST(RunScript, BlankPreCommandLeavesNoTraceAndNulIsRefused) {
    RunScriptRequest r = request("/tmp", "make");
    r.preCommand = "   ";
    QString text = runScriptText(r, "1").value();
    EXPECT_FALSE(text.contains("pre-command"));
    r.preCommand = "npm ci";
    text = runScriptText(r, "1").value();
    // A pre-command appears twice: quoted as an argument of the banner's printf, and unquoted on a
    // line of its own just before the command.
    EXPECT_TRUE(text.contains("pre-command:\\033[0m %s\\n' 'npm ci'"));
    EXPECT_TRUE(text.contains("\nnpm ci\nmake\n"));
    // A NUL in either the command or the name gives no script text at all.
    RunScriptRequest withNul = request("/tmp", QString("echo a") + QChar(u'\0') + "b");
    EXPECT_FALSE(runScriptText(withNul, "1"));
    RunScriptRequest nulName = request("/tmp", "true");
    nulName.name = QString("a") + QChar(u'\0');
    EXPECT_FALSE(runScriptText(nulName, "1"));
}

TEST(RunScript, QuotingFollowsTheShell) {
    EXPECT_EQ(quoteForShell("it's a \\ test", QuoteStyle::posix), "'it'\\''s a \\ test'");
    EXPECT_EQ(quoteForShell("it's a \\ test", QuoteStyle::fish), "'it\\'s a \\\\ test'");
    EXPECT_EQ(quoteStyleForShell("/usr/local/bin/fish"), QuoteStyle::fish);
    EXPECT_EQ(quoteStyleForShell("/bin/zsh"), QuoteStyle::posix);
    // Each control character becomes one space. The printable rest of the colour sequence, [31m,
    // stays as plain text, which a terminal no longer acts on without the escape character.
    EXPECT_EQ(displayValue(QString("a\nb\x1b[31mc\td")), QString("a b [31mc d"));
}

// The script runs with bash: the banner shows hostile values literally (control characters blanked)
// and the command runs in the folder.
TEST(RunScript, GeneratedScriptRunsTheCommandInItsFolderWithBash) {
    TerminalEnvironment t;
    // Quotes, a variable and a backslash in the folder name would each break or change a cd
    // argument that was not quoted properly.
    fs::path dir = t.env.root() / "it's a \"dir\" $HOME \\ {dir}";
    fs::create_directories(dir);
    fs::path marker = t.env.root() / "ran-in";
    RunScriptRequest r = request(QString::fromStdString(dir.string()), QString("pwd > '%1'").arg(QString::fromStdString(marker.string())));
    r.name = "name with 'quotes' \\ and \x1b]0;title\x07 and\nnewline";
    r.preCommand = "echo pre-ran";
    auto path = writeRunScript(r, "sh", true);
    ASSERT_TRUE(path);
    EXPECT_EQ(modeOf(path->toStdString()), 0700u);
    auto result = test::runProcess({"/bin/bash", path->toStdString()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test::readFile(marker), dir.string() + "\n");
    // The double spaces are exact: one space was in the name and the other replaces the escape or
    // bell character next to it. The newline also becomes a single space.
    EXPECT_NE(result.out.find("name with 'quotes' \\ and  ]0;title  and newline"), std::string::npos) << result.out;
    // Looks for the escape character together with "]0;", the start of a sequence that sets the
    // window title, because the banner may contain colour escapes of its own.
    EXPECT_EQ(result.out.find('\x1b' + std::string("]0;")), std::string::npos);
    EXPECT_NE(result.out.find("pre-ran"), std::string::npos);
}

TEST(RunScript, FailedFolderChangeNeverRunsTheCommandElsewhere) {
    TerminalEnvironment t;
    fs::path marker = t.env.root() / "ran";
    QString command = QString("touch '%1'").arg(QString::fromStdString(marker.string()));
    // Without keep-open the script stops.
    RunScriptRequest r = request(QString::fromStdString((t.env.root() / "missing").string()), command);
    auto script = writeRunScript(r, "sh", true);
    ASSERT_TRUE(script);
    auto result = test::runProcess({"/bin/bash", script->toStdString()});
    // The exit code tells the caller that the folder change failed, although the command itself
    // never started.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(marker));
    // With keep-open the shell takes over at once.
    fs::path shellLog = t.env.root() / "shell-started";
    // Stands in for the user's shell and logs its arguments, so "-l" in the log proves that it was
    // started as a login shell.
    fs::path shell = testing::writeExecutable(t.bin / "fake-shell", "echo \"$@\" > '" + shellLog.string() + "'\n");
    r.keepShellOpen = true;
    r.shell = QString::fromStdString(shell.string());
    script = writeRunScript(r, "sh", true);
    ASSERT_TRUE(script);
    result = test::runProcess({"/bin/bash", script->toStdString()});
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(test::readFile(shellLog), "-l\n");
}

TEST(RunScript, FishScriptsQuoteForFish) {
    auto fish = platform::which("fish");
    if (!fish) GTEST_SKIP() << "fish is not installed";
    TerminalEnvironment t;
    // A quote and a backslash are the characters that fish and POSIX shells escape differently, so
    // POSIX quoting would lead to another folder name here.
    fs::path dir = t.env.root() / "it's \\ here";
    fs::create_directories(dir);
    fs::path marker = t.env.root() / "fish-ran";
    RunScriptRequest r = request(QString::fromStdString(dir.string()), QString("pwd > '%1'").arg(QString::fromStdString(marker.string())));
    r.shell = QString::fromStdString(fish->string());
    r.name = "fish's \\ name";
    auto script = writeRunScript(r, "sh", true);
    ASSERT_TRUE(script);
    auto result = test::runProcess({fish->string(), script->toStdString()});
    EXPECT_EQ(test::readFile(marker), dir.string() + "\n") << result.err;
    EXPECT_NE(result.out.find("fish's \\ name"), std::string::npos) << result.out;
}

TEST(RunScript, ScriptsLiveInAPrivateFolder) {
    TerminalEnvironment t;
    auto path = writeRunScript(request("/tmp", "true"), "", false);
    ASSERT_TRUE(path);
    fs::path folder = t.env.runtimeHome() / "runyard" / "run-scripts";
    EXPECT_EQ(fs::path(path->toStdString()).parent_path(), folder);
    EXPECT_TRUE(QString::fromStdString(fs::path(path->toStdString()).filename().string()).startsWith("runyard-run-"));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder.parent_path()), 0700u);
    // The last argument of writeRunScript() decides the execute bit: false gives 0600 here, true
    // gives 0700 in the bash test above.
    EXPECT_EQ(modeOf(path->toStdString()), 0600u);

    // Without a runtime folder, the cache folder.
    t.env.set("XDG_RUNTIME_DIR", std::nullopt);
    path = writeRunScript(request("/tmp", "true"), "sh", true);
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(path->toStdString()).parent_path(), t.env.root() / "cache" / "runyard" / "run-scripts");
}

TEST(RunScript, RefusesLinkedOrSharedFolders) {
    TerminalEnvironment t;
    fs::path elsewhere = t.env.root() / "elsewhere";
    fs::create_directories(elsewhere);
    // Following this link would put the script into a folder of someone else's choosing. The write
    // must fail, and the link's target must stay empty.
    fs::create_directory_symlink(elsewhere, t.env.runtimeHome() / "runyard");
    EXPECT_FALSE(writeRunScript(request("/tmp", "true"), "sh", true));
    EXPECT_TRUE(fs::is_empty(elsewhere));

    fs::remove(t.env.runtimeHome() / "runyard");
    fs::create_directories(t.env.runtimeHome() / "runyard" / "run-scripts");
    // Set explicitly because the mode that create_directories() gives depends on the umask. With
    // 0755 other users could list the folder, so an existing folder is refused and not simply
    // used.
    fs::permissions(t.env.runtimeHome() / "runyard" / "run-scripts", fs::perms(0755), fs::perm_options::replace);
    EXPECT_FALSE(writeRunScript(request("/tmp", "true"), "sh", true));
}

TEST(RunScript, OldScriptsArePruned) {
    TerminalEnvironment t;
    auto first = writeRunScript(request("/tmp", "true"), "sh", true);
    ASSERT_TRUE(first);
    // Sets the access and modification times to 1000 seconds after the start of 1970, old enough
    // for any age limit.
    struct utimbuf old {1000, 1000};
    ::utime(first->toStdString().c_str(), &old);
    auto recent = writeRunScript(request("/tmp", "true"), "sh", true);
    // Writing a script is what triggers the pruning. The one written just before must survive, as
    // a terminal may not have opened it yet.
    auto next = writeRunScript(request("/tmp", "true"), "sh", true);
    ASSERT_TRUE(recent && next);
    EXPECT_FALSE(fs::exists(first->toStdString()));
    EXPECT_TRUE(fs::exists(recent->toStdString()));
}

} // namespace
} // namespace runyard::terminal
