#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <signal.h>
#include <sys/stat.h>

#include "Runyard/integrations/CLIInstallManager.h"
#include "Runyard/integrations/LoginShellProbe.h"
#include "tests/integrations/IntegrationFixtures.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitFor.h"

namespace runyard {
namespace {

namespace fs = std::filesystem;
using testing::errorOf;
using testing::TerminalEnvironment;
using testing::writeExecutable;

struct Installer {
    TerminalEnvironment t;
    fs::path tools = t.env.root() / "app";
    fs::path tool = writeExecutable(tools / "runyard-cli", "echo tool\n");
    fs::path link = t.env.home() / ".local" / "bin" / "runyard";

    Installer() { t.env.set("PATH", "/usr/bin:/bin"); }
    std::unique_ptr<CLIInstallManager> make() {
        return std::make_unique<CLIInstallManager>(CLIInstallManager::Locations{t.env.home(), tools});
    }
    // A login shell that prints a greeting, then the marker and this PATH.
    void shellPrinting(const std::string& path) {
        t.env.set("SHELL", writeExecutable(t.bin / "login-shell", "echo 'Welcome!'\nprintf '%s' \"__RY_PATH__" + path + "\"\n").string());
    }
};

TEST(CLIInstallManager, InstallsAndRemovesTheLink) {
    Installer f;
    f.shellPrinting("/usr/bin");
    auto manager = f.make();
    QSignalSpy installed(manager.get(), &CLIInstallManager::isInstalledChanged);
    EXPECT_FALSE(manager->isInstalled());
    EXPECT_FALSE(fs::exists(f.t.env.home() / ".local")); // made with its parent on install
    manager->install();
    EXPECT_TRUE(manager->isInstalled());
    EXPECT_EQ(installed.count(), 1);
    EXPECT_TRUE(fs::is_symlink(f.link));
    EXPECT_EQ(fs::read_symlink(f.link), f.tool);
    EXPECT_EQ(test::runProcess({f.link.string()}).out, "tool\n");
    manager->install(); // again: the link is replaced in place
    EXPECT_TRUE(fs::is_symlink(f.link));
    manager->uninstall();
    EXPECT_FALSE(manager->isInstalled());
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.link)));
    manager->uninstall(); // nothing there: succeeds
    EXPECT_FALSE(manager->isInstalled());
}

TEST(CLIInstallManager, ReplacesOnlyLinksNeverFilesOrFolders) {
    Installer f;
    f.shellPrinting("/usr/bin");
    auto manager = f.make();
    fs::create_directories(f.link.parent_path());

    // A dangling link (a moved copy of the app) reads as not installed and is replaced.
    fs::create_symlink(f.t.env.root() / "old-app" / "runyard-cli", f.link);
    manager->refreshStatus();
    EXPECT_FALSE(manager->isInstalled());
    manager->install();
    EXPECT_EQ(fs::read_symlink(f.link), f.tool);
    fs::remove(f.link);

    // Another program's link is a link: replaced.
    fs::create_symlink("/bin/true", f.link);
    manager->install();
    EXPECT_EQ(fs::read_symlink(f.link), f.tool);
    fs::remove(f.link);

    // A file or a folder of the user's is an error on install and on removal, and stays.
    test::writeFile(f.link, "user's own script");
    manager->refreshStatus();
    EXPECT_TRUE(manager->isInstalled());
    EXPECT_NE(errorOf([&] { manager->install(); }).find("did not make"), std::string::npos);
    EXPECT_NE(errorOf([&] { manager->uninstall(); }).find("did not make"), std::string::npos);
    EXPECT_EQ(test::readFile(f.link), "user's own script");
    fs::remove(f.link);
    fs::create_directories(f.link / "inside");
    EXPECT_FALSE(errorOf([&] { manager->install(); }).empty());
    EXPECT_FALSE(errorOf([&] { manager->uninstall(); }).empty());
    EXPECT_TRUE(fs::is_directory(f.link / "inside"));
}

TEST(CLIInstallManager, MissingToolIsReportedBeforeTheOldLinkIsTouched) {
    Installer f;
    f.shellPrinting("/usr/bin");
    auto manager = f.make();
    manager->install();
    fs::remove(f.tool);
    EXPECT_FALSE(manager->isToolExecutableAvailable());
    try {
        manager->install();
        FAIL() << "install succeeded without the tool";
    } catch (const CLIInstallError& error) {
        EXPECT_EQ(error.kind(), CLIInstallError::Kind::binaryNotFound);
        EXPECT_STREQ(error.what(), "CLI binary not found in app bundle. Try rebuilding the application.");
    }
    EXPECT_TRUE(fs::is_symlink(f.link));
}

TEST(CLIInstallManager, FailedRemovalThrowsTheReason) {
    if (::geteuid() == 0) return test::runCurrentTestAsNobody(); // root ignores folder permissions
    Installer f;
    f.shellPrinting("/usr/bin");
    auto manager = f.make();
    manager->install();
    fs::permissions(f.link.parent_path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    EXPECT_NE(errorOf([&] { manager->uninstall(); }).find("Permission denied"), std::string::npos);
    EXPECT_TRUE(manager->isInstalled());
    fs::permissions(f.link.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
}

TEST(CLIInstallManager, PathEntriesAreMatchedExactlyWithTildeExpansion) {
    Installer f;
    f.shellPrinting("/usr/bin");
    auto manager = f.make();
    const fs::path bin = manager->binDirectory();
    struct Case {
        std::optional<QString> path;
        bool expected;
    } cases[] = {
        {QString("/usr/bin:~/.local/bin:/bin"), true},
        {QString("/usr/bin:") + QString::fromStdString(bin.string()), true},
        {QString(":::"), false},
        {QString(""), false},
        {std::nullopt, false},
        {QString::fromStdString(bin.string()) + "/", false},
        {QString("~/.local/bin/extra"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(manager->pathContains(c.path, bin), c.expected) << c.path.value_or("<none>").toStdString();
}

TEST(CLIInstallManager, StartupFilesAreReadOnlyWhenRegularAndSmall) {
    Installer f;
    f.shellPrinting("/usr/bin");
    auto manager = f.make();
    EXPECT_FALSE(manager->startupFilesMention());
    // A pipe would block a reader for ever; a huge file is skipped.
    ASSERT_EQ(::mkfifo((f.t.env.home() / ".zshrc").c_str(), 0600), 0);
    test::writeFile(f.t.env.home() / ".bashrc", std::string(2 * 1024 * 1024, '#') + " .local/bin");
    EXPECT_FALSE(manager->startupFilesMention());
    test::writeFile(f.t.env.home() / ".profile", "# add .local/bin some day\n");
    EXPECT_TRUE(manager->startupFilesMention());
    manager->refreshStatus();
    EXPECT_TRUE(manager->isPathConfigured());
}

TEST(CLIInstallManager, LoginShellProbeDecidesAndIsRemembered) {
    Installer f;
    f.shellPrinting("/usr/bin");
    auto manager = f.make();
    // The constructor's probe runs on a thread of its own. The shell script is rewritten only once it has
    // ended: a child spawned while the script is open for writing holds it open, and running the script
    // then fails ("Text file busy"); the environment, too, is changed only while nothing reads it.
    ASSERT_TRUE(test::waitFor([&] { return !manager->isRefreshing(); }, 20000));
    EXPECT_FALSE(manager->isPathConfigured());
    f.shellPrinting("/usr/bin:~/.local/bin");
    manager->refreshStatus();
    EXPECT_TRUE(manager->isPathConfigured());
    // Once found, the answer stays for the life of the process without asking the shell again.
    f.shellPrinting("/usr/bin");
    manager->refreshStatus();
    EXPECT_TRUE(manager->isPathConfigured());

    Installer other;
    other.shellPrinting("/usr/bin");
    auto second = other.make();
    second->refreshStatus();
    EXPECT_FALSE(second->isPathConfigured());
}

TEST(CLIInstallManager, ProbeOutputIsParsedAfterTheFirstMarker) {
    struct Case {
        std::string output;
        std::optional<QString> expected;
    } cases[] = {
        {"Welcome\n__RY_PATH__/usr/bin:/Users/u/.local/bin\n", QString("/usr/bin:/Users/u/.local/bin")},
        {"__RY_PATH__a__RY_PATH__b", QString("a__RY_PATH__b")},
        {"no marker", std::nullopt},
        {"__RY_PATH__   \n", std::nullopt},
        {"__RY_PATH__\xff\xfe", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(shellprobe::parseProbeOutput(c.output), c.expected) << c.output;
}

bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

TEST(CLIInstallManager, AShellThatNeverExitsIsStoppedAtTheLimitWithItsChildren) {
    Installer f;
    fs::path pids = f.t.env.root() / "pids";
    fs::path shell = writeExecutable(f.t.bin / "stuck-shell",
                                     "sleep 1000 &\necho $$ $! > '" + pids.string() + "'\nprintf 'partial'\nwait\n");
    auto result = shellprobe::loginShellPath(shell.string(), std::chrono::milliseconds(500));
    EXPECT_FALSE(result);
    std::istringstream in(test::readFile(pids));
    pid_t shellPid = 0, childPid = 0;
    in >> shellPid >> childPid;
    ASSERT_GT(childPid, 0);
    EXPECT_TRUE(processGone(shellPid));
    EXPECT_TRUE(test::waitFor([&] { return processGone(childPid); }, 10000));

    // Not executable, missing, or a folder: no process at all.
    for (const std::string& bad : {std::string("/no/such/shell"), f.t.env.root().string(), std::string("")})
        EXPECT_FALSE(shellprobe::loginShellPath(bad, std::chrono::milliseconds(500)));
}

TEST(CLIInstallManager, BackgroundRefreshNeverWaitsForTheShell) {
    Installer f;
    f.t.env.set("SHELL", writeExecutable(f.t.bin / "slow-shell", "sleep 1\nprintf '%s' \"__RY_PATH__$HOME/.local/bin\"\n").string());
    auto manager = f.make();
    EXPECT_TRUE(manager->isRefreshing()); // the constructor's refresh runs in the background
    manager->refreshStatusInBackground();
    EXPECT_FALSE(manager->isPathConfigured());
    ASSERT_TRUE(test::waitFor([&] { return manager->isPathConfigured(); }, 20000));
    EXPECT_FALSE(manager->isRefreshing());
}

TEST(CLIInstallManager, InstallNeverWaitsForTheLoginShell) {
    Installer f;
    // A shell that answers only once the test lets it.
    const fs::path gate = f.t.env.root() / "gate";
    f.t.env.set("SHELL", writeExecutable(f.t.bin / "held-shell", "while [ ! -e '" + gate.string() +
                                                                     "' ]; do sleep 0.05; done\n"
                                                                     "printf '%s' \"__RY_PATH__$HOME/.local/bin\"\n")
                             .string());
    auto manager = f.make();
    manager->install(); // returns while the probe waits at the gate
    EXPECT_TRUE(manager->isInstalled());
    EXPECT_TRUE(manager->isRefreshing());
    bool decided = false;
    QObject context;
    manager->whenPathDecided(&context, [&] { decided = true; });
    EXPECT_FALSE(decided);
    test::writeFile(gate, "");
    EXPECT_TRUE(test::waitFor([&] { return decided; }));
    EXPECT_TRUE(manager->isPathConfigured());

    // With no probe running the answer comes at once.
    bool now = false;
    manager->whenPathDecided(&context, [&] { now = true; });
    EXPECT_TRUE(now);
}

TEST(CLIInstallManager, ShellNameAndStartupFile) {
    test::TempEnvironment env;
    struct Case {
        const char* shell;
        const char* name;
        const char* file;
        const char* line;
    } cases[] = {
        {"/bin/zsh", "zsh", "~/.zshrc", "export PATH=\"$HOME/.local/bin:$PATH\""},
        {"/bin/bash", "bash", "~/.bashrc", "export PATH=\"$HOME/.local/bin:$PATH\""},
        {"/usr/local/bin/fish", "fish", "~/.config/fish/config.fish", "set -Ux fish_user_paths $HOME/.local/bin $fish_user_paths"},
        {"/bin/tcsh", "tcsh", "~/.profile", "export PATH=\"$HOME/.local/bin:$PATH\""},
        {"/opt/my shells/zsh", "zsh", "~/.zshrc", "export PATH=\"$HOME/.local/bin:$PATH\""},
    };
    for (const auto& c : cases) {
        env.set("SHELL", c.shell);
        EXPECT_EQ(CLIInstallManager::shellName(), c.name);
        EXPECT_EQ(CLIInstallManager::shellConfigFile(), c.file);
        EXPECT_EQ(CLIInstallManager::pathLine(), c.line);
    }
    // Without SHELL (or with an empty one) the user's shell from the password database stands in.
    env.set("SHELL", "");
    EXPECT_EQ(CLIInstallManager::shellName(), QString::fromStdString(fs::path(shellprobe::probeShell()).filename().string()));
    EXPECT_FALSE(CLIInstallManager::shellName().isEmpty());
}

} // namespace
} // namespace runyard
