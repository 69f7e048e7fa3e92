#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <QFile>
#include <QUrlQuery>

#include "Runyard/integrations/RunScript.h"
#include "Runyard/integrations/TerminalLauncher.h"
#include "Runyard/integrations/WarpLaunch.h"
#include "Runyard/services/UiServices.h"
#include "tests/gui_support/FakeUiServices.h"
#include "tests/integrations/IntegrationFixtures.h"

namespace runyard {
namespace {

namespace fs = std::filesystem;
using testing::TerminalEnvironment;

QString q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Lists the run scripts written so far. A missing folder is not an error here: the error code
// overload gives an empty range, so the result is an empty list. The order of a directory listing
// is unspecified, so tests index the result only where a single script is expected.
std::vector<fs::path> scripts(const TerminalEnvironment& t) {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (auto& entry : fs::directory_iterator(t.env.runtimeHome() / "runyard" / "run-scripts", ignored))
        found.push_back(entry.path());
    return found;
}

// Open in hands each built-in terminal the folder in the form it accepts, and starts it there.
TEST(TerminalLauncher, OpenInUsesEachTerminalsArguments) {
    TerminalEnvironment t;
    testing::FakeUiServices fakes;
    fs::path dir = t.env.home() / "my proj";
    fs::create_directories(dir);
    // The folder is passed as "~/my proj" but expected in this full form, so the tilde must be
    // expanded both in the arguments and in the working directory. The space shows that the path
    // stays one argument.
    const QString d = q(dir);
    struct Case {
        SupportedTerminal terminal;
        const char* program;
        QStringList arguments;
    } cases[] = {
        {SupportedTerminal::terminal, "x-terminal-emulator", {}},
        {SupportedTerminal::ghostty, "ghostty", {"--working-directory=" + d}},
        {SupportedTerminal::kitty, "kitty", {"-d", d}},
        {SupportedTerminal::alacritty, "alacritty", {"--working-directory", d}},
        {SupportedTerminal::rio, "rio", {"--working-dir", d}},
    };
    // Rio is recognised only with a desktop entry as well as a program, so the entry must exist
    // before its case runs. The first call in that case then shows that the entry alone is not
    // enough.
    t.desktopEntry("rio", "Name=Rio\nExec=rio\n");
    for (const auto& c : cases) {
        // Cleared for each case, so that the size of one and index 0 below speak of this terminal
        // alone.
        fakes.launcher.starts.clear();
        openInTerminal(TerminalChoice::builtIn(c.terminal), "~/my proj");
        EXPECT_TRUE(fakes.launcher.starts.empty()) << c.program << " is not installed yet";
        testing::writeExecutable(t.bin / c.program, "exit 0\n");
        openInTerminal(TerminalChoice::builtIn(c.terminal), "~/my proj");
        ASSERT_EQ(fakes.launcher.starts.size(), 1u) << c.program;
        EXPECT_EQ(fakes.launcher.starts[0].program, q(t.bin / c.program));
        EXPECT_EQ(fakes.launcher.starts[0].arguments, c.arguments) << c.program;
        EXPECT_EQ(fakes.launcher.starts[0].workingDirectory, d);
    }
    // A folder that does not exist is still named, but is not the working directory.
    fakes.launcher.starts.clear();
    // Kitty's program is still there from the loop, so the missing folder is the one thing that
    // differs from its earlier case.
    openInTerminal(TerminalChoice::builtIn(SupportedTerminal::kitty), "/no/such/place");
    ASSERT_EQ(fakes.launcher.starts.size(), 1u);
    EXPECT_EQ(fakes.launcher.starts[0].arguments, (QStringList{"-d", "/no/such/place"}));
    EXPECT_EQ(fakes.launcher.starts[0].workingDirectory, "");
    // iTerm2 and cmux do not exist here.
    openInTerminal(TerminalChoice::builtIn(SupportedTerminal::iterm2), d);
    runInTerminal(TerminalChoice::builtIn(SupportedTerminal::cmux), "n", d, std::nullopt, "true");
    EXPECT_EQ(fakes.launcher.starts.size(), 1u);
}

// A program called rio is not enough to count as this terminal; a desktop entry named rio must be
// there too. The same call is made before and after the entry is added, so the entry alone
// explains the change.
TEST(TerminalLauncher, RioNeedsItsDesktopEntry) {
    TerminalEnvironment t;
    testing::FakeUiServices fakes;
    testing::writeExecutable(t.bin / "rio", "exit 0\n"); // Debian's rio is another program
    EXPECT_FALSE(isInstalled(SupportedTerminal::rio));
    runInTerminal(TerminalChoice::builtIn(SupportedTerminal::rio), "n", "/tmp", std::nullopt, "true");
    EXPECT_TRUE(fakes.launcher.starts.empty());
    // The check for the terminal comes before the script is written, so a refused run leaves no
    // file behind.
    EXPECT_TRUE(scripts(t).empty());
    t.desktopEntry("rio", "Name=Rio\nExec=rio\n");
    EXPECT_TRUE(isInstalled(SupportedTerminal::rio));
    runInTerminal(TerminalChoice::builtIn(SupportedTerminal::rio), "n", "/tmp", std::nullopt, "true");
    ASSERT_EQ(fakes.launcher.starts.size(), 1u);
    ASSERT_EQ(scripts(t).size(), 1u);
    EXPECT_EQ(fakes.launcher.starts[0].arguments, (QStringList{"--working-dir", "/tmp", "-e", q(scripts(t)[0])}));
    // The -li in the first line makes bash an interactive login shell, so the user's startup files
    // are read before the command runs.
    EXPECT_TRUE(test::readFile(scripts(t)[0]).starts_with("#!/bin/bash -li\n"));
}

// Covers two reasons for writing no script. First no program is installed, so nothing starts
// either. Then Ghostty, Kitty and Alacritty are installed and do start, but they only open a
// window and the command is not handed to them.
TEST(TerminalLauncher, RunInWritesNoScriptWithoutAProgramOrForWindowOnlyTerminals) {
    TerminalEnvironment t;
    testing::FakeUiServices fakes;
    runInTerminal(TerminalChoice::builtIn(SupportedTerminal::terminal), "n", "/tmp", std::nullopt, "true");
    runInTerminal(TerminalChoice::builtIn(SupportedTerminal::warp), "n", "/tmp", std::nullopt, "true");
    EXPECT_TRUE(scripts(t).empty());
    EXPECT_TRUE(fakes.launcher.starts.empty());
    // Warp is reached through a URL rather than a start, so the URL list has to be checked as
    // well.
    EXPECT_TRUE(fakes.launcher.openedUrls.empty());
    for (const char* program : {"ghostty", "kitty", "alacritty"}) testing::writeExecutable(t.bin / program, "exit 0\n");
    for (auto terminal : {SupportedTerminal::ghostty, SupportedTerminal::kitty, SupportedTerminal::alacritty})
        runInTerminal(TerminalChoice::builtIn(terminal), "n", "/tmp", std::nullopt, "true");
    EXPECT_EQ(fakes.launcher.starts.size(), 3u);
    EXPECT_TRUE(scripts(t).empty());
}

// A terminal whose program is missing starts nothing, writes no script, and says so once per action:
// what to install, and the installed terminals to choose from in Settings.
TEST(TerminalLauncher, AMissingTerminalSaysWhatToInstallOrWhatToChoose) {
    TerminalEnvironment t;
    t.env.set("PATH", t.bin.string()); // nothing of the machine's own
    testing::FakeUiServices fakes;
    const QString settings = QString::fromUtf8("Settings → General → External Terminal");
    const auto terminal = TerminalChoice::builtIn(SupportedTerminal::terminal);
    const auto ghostty = TerminalChoice::builtIn(SupportedTerminal::ghostty);
    // This path is never created, which makes the custom terminal below one whose program is gone.
    fs::path gone = t.bin / "myterm";
    const auto custom = TerminalChoice::custom({"My Term", "", gone.string(), "", "-e {script}"});
    // The title depends on what else is installed. With no terminal found it says that none is
    // installed, even when the choice was a custom one. With Kitty present it names the chosen
    // terminal instead, and the message offers Kitty in parentheses.
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* installed; // a program put on PATH first, or none
        QString title;
        QStringList says;
    } cases[] = {
        {"Open in Terminal, none installed", [&] { openInTerminal(terminal, "/tmp"); }, nullptr,
         "No terminal application is installed", {"x-terminal-emulator", "Ghostty", settings}},
        {"Run in Terminal, none installed", [&] { runInTerminal(terminal, "n", "/tmp", std::nullopt, "true"); }, nullptr,
         "No terminal application is installed", {"x-terminal-emulator", settings}},
        {"Run in Ghostty (a window only), Kitty installed", [&] { runInTerminal(ghostty, "n", "/tmp", std::nullopt, "true"); },
         "kitty", "Ghostty is not installed", {"(Kitty)", "\"ghostty\"", settings}},
        {"Open in Terminal, Kitty installed", [&] { openInTerminal(terminal, "/tmp"); }, "kitty",
         "Terminal is not installed", {"(Kitty)", "x-terminal-emulator", settings}},
        {"Run in a custom terminal that is gone", [&] { runInTerminal(custom, "n", "/tmp", std::nullopt, "true"); },
         "kitty", "My Term cannot be found", {QString::fromStdString(gone.string()), "(Kitty)", settings}},
        {"Open in a custom terminal that is gone, none installed", [&] { openInTerminal(custom, "/tmp"); }, nullptr,
         "No terminal application is installed", {QString::fromStdString(gone.string()), settings}},
    };
    for (const Case& c : cases) {
        // Removing a file that is not there is no error, so every case starts without Kitty
        // whether or not the one before it added it.
        fs::remove(t.bin / "kitty");
        if (c.installed) testing::writeExecutable(t.bin / c.installed, "exit 0\n");
        fakes.dialogs.alerts.clear();
        c.act();
        ASSERT_EQ(fakes.dialogs.alerts.size(), 1u) << c.what;
        const ui::Alert& alert = fakes.dialogs.alerts[0];
        EXPECT_EQ(alert.title, c.title) << c.what;
        for (const QString& text : c.says)
            EXPECT_TRUE(alert.message.contains(text)) << c.what << ": " << text.toStdString() << " in "
                                                      << alert.message.toStdString();
        // Both ways of launching are checked, since a terminal may be reached by a program start
        // or by a URL.
        EXPECT_TRUE(fakes.launcher.starts.empty() && fakes.launcher.openedUrls.empty()) << c.what;
        EXPECT_TRUE(scripts(t).empty()) << c.what;
    }
    // An installed terminal starts with nothing said.
    testing::writeExecutable(t.bin / "kitty", "exit 0\n");
    fakes.dialogs.alerts.clear();
    openInTerminal(TerminalChoice::builtIn(SupportedTerminal::kitty), "/tmp");
    EXPECT_EQ(fakes.launcher.starts.size(), 1u);
    EXPECT_TRUE(fakes.dialogs.alerts.empty());
}

// A real fake terminal on PATH: it records how it was started, then runs the script as a terminal would.
TEST(TerminalLauncher, RunInStartsTheTerminalWhichRunsTheScriptInTheFolder) {
    // No fake services are created here, so the launcher starts a real process and the test has to
    // wait for the files it leaves.
    TerminalEnvironment t;
    // The space and the single quotes in the name would break the run if the folder were put into
    // the script without quoting.
    fs::path dir = t.env.home() / "proj 'one'";
    fs::create_directories(dir);
    fs::path log = t.logOf("x-terminal-emulator");
    fs::path ran = t.env.root() / "command-ran";
    testing::writeExecutable(t.bin / "x-terminal-emulator",
                             "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + log.string() +
                                 ".tmp'\nmv '" + log.string() + ".tmp' '" + log.string() +
                                 "'\n[ \"$1\" = -e ] && SHELL=/bin/true \"$2\" > /dev/null 2>&1 < /dev/null\n");
    t.env.set("SHELL", "/bin/bash");
    // The %1 marker occurs three times and a single arg call fills in all of them.
    runInTerminal(TerminalChoice::builtIn(SupportedTerminal::terminal), "proj", "~/proj 'one'", QString("true"),
                  QString("pwd > '%1.tmp' && mv '%1.tmp' '%1'").arg(q(ran))); // whole once it is there
    ASSERT_TRUE(testing::waitForFile(log));
    auto script = scripts(t).at(0);
    // The first line is the folder the terminal was started in, followed by its two arguments: -e
    // and the script's path.
    EXPECT_EQ(test::readFile(log), dir.string() + "\n-e\n" + script.string() + "\n");
    ASSERT_TRUE(testing::waitForFile(ran));
    // This file is written by the command inside the script, so it shows that the script itself
    // ran in the folder, not just the terminal.
    EXPECT_EQ(test::readFile(ran), dir.string() + "\n");
}

// The steps build on each other: starts go 1, 2, 3, 3 and scripts stay at 1 after the second step.
// Reordering them changes the expected counts.
TEST(TerminalLauncher, CustomTerminalTemplatesAndFallbacks) {
    TerminalEnvironment t;
    testing::FakeUiServices fakes;
    fs::path program = testing::writeExecutable(t.bin / "myterm", "exit 0\n");
    // The fourth field is the template for opening a folder and the fifth the one for running a
    // command. They differ here so that the arguments show which one was used.
    CustomTerminal custom{"My Term", "", program.string(), "-e {shell} {script}", "--working-dir {dir} -e {script}"};
    fs::path dir = t.env.root() / "a b";
    fs::create_directories(dir);

    openInTerminal(TerminalChoice::custom(custom), q(dir));
    ASSERT_EQ(fakes.launcher.starts.size(), 1u);
    // Opening has no script, so {script} becomes an empty argument instead of disappearing.
    EXPECT_EQ(fakes.launcher.starts[0].arguments, (QStringList{"-e", "/bin/bash", ""}));

    runInTerminal(TerminalChoice::custom(custom), "n", q(dir), std::nullopt, "true");
    ASSERT_EQ(fakes.launcher.starts.size(), 2u);
    ASSERT_EQ(scripts(t).size(), 1u);
    // The folder "a b" fills one argument despite its space, because the template is split before
    // the values go in.
    EXPECT_EQ(fakes.launcher.starts[1].arguments, (QStringList{"--working-dir", q(dir), "-e", q(scripts(t)[0])}));
    EXPECT_EQ(fakes.launcher.starts[1].workingDirectory, q(dir));

    // Blank run arguments: an executable opens no scripts, so it only opens at the folder.
    custom.runArguments = "  \n ";
    custom.openArguments = "";
    // The choice is built anew from the edited copy, so the blank templates take effect in this
    // call.
    runInTerminal(TerminalChoice::custom(custom), "n", q(dir), std::nullopt, "true");
    ASSERT_EQ(fakes.launcher.starts.size(), 3u);
    EXPECT_TRUE(fakes.launcher.starts[2].arguments.isEmpty());
    EXPECT_EQ(scripts(t).size(), 1u);

    // A custom terminal whose program is gone does nothing, and writes nothing.
    custom.runArguments = "-e {script}";
    // The run template is usable again at this point, so the missing program is the only reason
    // left for doing nothing.
    fs::remove(program);
    runInTerminal(TerminalChoice::custom(custom), "n", q(dir), std::nullopt, "true");
    EXPECT_EQ(fakes.launcher.starts.size(), 3u);
    EXPECT_EQ(scripts(t).size(), 1u);
}

// Whether a terminal found by its desktop entry gets a script depends on the MIME types it
// declares. Opener lists application/x-shellscript and receives the script in place of %f. Plain
// does not, so it is given the folder in place of %U and no script is written.
TEST(TerminalLauncher, DesktopEntryTerminalsGetScriptsOnlyWhenTheyOpenThem) {
    TerminalEnvironment t;
    testing::FakeUiServices fakes;
    testing::writeExecutable(t.bin / "deskterm", "exit 0\n");
    fs::path opener = t.desktopEntry("org.example.Opener", "Name=Opener\nExec=deskterm --new-window %f\n"
                                                           "MimeType=text/plain;application/x-shellscript;\n");
    fs::path plain = t.desktopEntry("org.example.Plain", "Name=Plain\nExec=deskterm %U\n");
    auto opening = CustomTerminal::fromApplicationPath(opener).value();
    auto plainTerminal = CustomTerminal::fromApplicationPath(plain).value();
    // The identifier is the name of the entry's file without its .desktop ending.
    EXPECT_EQ(opening.bundleIdentifier, "org.example.Opener");

    runInTerminal(TerminalChoice::custom(opening), "n", "/tmp", std::nullopt, "true");
    ASSERT_EQ(fakes.launcher.starts.size(), 1u);
    ASSERT_EQ(scripts(t).size(), 1u);
    EXPECT_EQ(fakes.launcher.starts[0].program, q(t.bin / "deskterm"));
    EXPECT_EQ(fakes.launcher.starts[0].arguments, (QStringList{"--new-window", q(scripts(t)[0])}));

    runInTerminal(TerminalChoice::custom(plainTerminal), "n", "/tmp", std::nullopt, "true");
    ASSERT_EQ(fakes.launcher.starts.size(), 2u);
    EXPECT_EQ(fakes.launcher.starts[1].arguments, (QStringList{"/tmp"})); // the folder, as a document
    // Still the one script from the first run.
    EXPECT_EQ(scripts(t).size(), 1u);
}

TEST(TerminalLauncher, WarpOpensWindowsAndLaunchConfigurations) {
    TerminalEnvironment t;
    testing::FakeUiServices fakes;
    testing::writeExecutable(t.bin / "warp-terminal", "exit 0\n");
    openInTerminal(TerminalChoice::builtIn(SupportedTerminal::warp), "/tmp/a b&c");
    ASSERT_EQ(fakes.launcher.openedUrls.size(), 1u);
    // The path must be fully encoded: the slash becomes %2F, the space %20 and the ampersand %26.
    // A bare ampersand would end the value after "/tmp/a b".
    EXPECT_EQ(fakes.launcher.openedUrls[0].toString(QUrl::FullyEncoded),
              "warp://action/new_window?path=%2Ftmp%2Fa%20b%26c");

    // A quote, a backslash and a newline each need an escape inside a double-quoted YAML string.
    const QString dir = "/tmp/we\"ird\\dir\nx";
    runInTerminal(TerminalChoice::builtIn(SupportedTerminal::warp), "n", dir, std::nullopt, "true");
    ASSERT_EQ(fakes.launcher.openedUrls.size(), 2u);
    const QString url = fakes.launcher.openedUrls[1].toString();
    ASSERT_TRUE(url.startsWith("warp://launch/runyard-"));
    // The part after the prefix is both the configuration's name and its file name without .yaml,
    // so the file can be found from the URL.
    const QString name = url.mid(QString("warp://launch/").size());
    fs::path config = terminal::warpLaunchConfigurationDirectory() / (name.toStdString() + ".yaml");
    ASSERT_TRUE(fs::exists(config));
    const std::string yaml = test::readFile(config);
    auto script = scripts(t).at(0);
    // Two layers of quoting meet here. YAML double quotes wrap the whole command, and inside them
    // the shell and the script path each have single quotes for the shell that reads the line.
    EXPECT_EQ(yaml, "---\nname: \"" + name.toStdString() +
                        "\"\nwindows:\n  - tabs:\n    - layout:\n        cwd: \"/tmp/we\\\"ird\\\\dir\\nx\"\n"
                        "        commands:\n          - exec: \"'/bin/bash' '" + script.string() + "'\"");
    // The Warp script is neither executable nor has a shebang or a final exec.
    const std::string text = test::readFile(script);
    // The configuration passes the script to /bin/bash as an argument, so it needs neither a first
    // line naming a shell nor the execute permission.
    EXPECT_FALSE(text.starts_with("#!"));
    EXPECT_EQ(text.find("\nexec "), std::string::npos);
    EXPECT_EQ(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::none);
    terminal::removePendingWarpConfigurations();
    EXPECT_FALSE(fs::exists(config));
}

} // namespace
} // namespace runyard
