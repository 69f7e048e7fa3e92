/*
 * Builds a real AppShell for each test and puts recorders where it would reach the tray, the
 * integrations and the exit of the program. SetUp() only prepares the folders and the settings
 * store, so a test can change settings or trayAvailable before it calls makeShell(); the derived
 * fixture also makes and starts the shell. The helpers then fill the state, either by running
 * saved commands through the process manager or by appending entries with a chosen status. Calls
 * flow from the test through the shell into the fakes, whose public fields the test reads back or
 * sets to steer the next answer.
 */
#pragma once
// Set-up of the shell tests: an isolated environment with /bin/sh as the login shell, recording fakes
// of the outside services, the tray and the integrations, and a fresh AppShell over placeholder views.
#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runyard/app/AppIntegrations.h"
#include "Runyard/app/AppShell.h"
#include "Runyard/app/MainWindow.h"
#include "Runyard/app/TrayIcon.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "tests/gui_support/FakeUiServices.h"
#include "tests/gui_support/PlaceholderViews.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/WaitFor.h"

namespace runyard::test {

// The test sets available and the shell sets the rest. The two are independent: visible holds what
// the shell last asked for, even if available is false.
class FakeTrayIcon final : public TrayIcon {
  public:
    bool isTrayAvailable() const override { return available; }
    void setVisible(bool value) override { visible = value; }
    bool isVisible() const override { return visible; }
    // Counts each call, even one with an equal icon, so a test can prove that the shell did not
    // set the icon again.
    void setIcon(const QIcon& value) override { icon = value; ++iconSets; }
    void setToolTip(const QString& text) override { toolTip = text; }
    // A hidden icon has a null rectangle; a shown one has a fixed place, so positions do not
    // depend on the desktop.
    QRect geometry() const override { return visible ? QRect(100, 0, 38, 24) : QRect(); }
    void click() { emit activated(); }

    bool available = false;
    bool visible = false;
    QIcon icon;
    QString toolTip;
    int iconSets = 0;
};

// Does nothing outside the test: installs flip flags, and launches and checks are recorded or
// counted. Only the two CLI changes emit changed().
class FakeIntegrations final : public AppIntegrations {
  public:
    bool isCliInstalled() const override { return cliInstalled; }
    bool isCliPathConfigured() const override { return pathConfigured; }
    void installCli() override {
        // Throws before the flag changes or the signal is sent, so a failed install leaves
        // cliInstalled as it was. uninstallCli() does the same.
        if (!failure.empty()) throw std::runtime_error(failure);
        cliInstalled = true;
        emit changed();
    }
    void uninstallCli() override {
        if (!failure.empty()) throw std::runtime_error(failure);
        cliInstalled = false;
        emit changed();
    }
    void afterCliPathDecision(QObject*, std::function<void()> then) override {
        // When deferred, the callback runs only once the test calls pathDecision, and a second
        // deferred call replaces the first. Otherwise it runs before this method returns.
        if (deferPathDecision)
            pathDecision = std::move(then); // the probe is still running
        else
            then();
    }
    QString shellName() const override { return shell; }
    // Any name other than "fish" gets the bash file, "zsh" included.
    QString shellConfigFile() const override { return shell == "fish" ? "~/.config/fish/config.fish" : "~/.bashrc"; }

    bool isSkillInstalled() const override { return skillInstalled; }
    bool isSkillBundleAvailable() const override { return bundleAvailable; }
    // Unlike the CLI pair, the skill calls ignore failure and emit nothing.
    void installSkill() override { skillInstalled = true; }
    void uninstallSkill() override { skillInstalled = false; }
    bool refreshInstalledSkill() override { ++skillRefreshes; return false; }
    QString skillInstallPath() const override { return "~/.claude/skills/ask-runyard"; }
    QString skillAgentPath() const override { return "~/.claude/agents/runyard.md"; }

    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++updateChecks; }

    std::vector<TerminalChoice> availableTerminals() const override {
        // A fixed pair, so tests do not depend on the terminals installed on the machine.
        return {TerminalChoice::builtIn(SupportedTerminal::terminal), TerminalChoice::builtIn(SupportedTerminal::kitty)};
    }
    void openInTerminal(const TerminalChoice& terminal, const QString& directory) override {
        opened.push_back({QString::fromStdString(terminal.displayName()), directory});
    }
    struct Run {
        QString terminal, name, directory;
        // Keeps a missing pre-command apart from an empty one.
        std::optional<QString> preCommand;
        QString command;
    };
    void runInTerminal(const TerminalChoice& terminal, const QString& name, const QString& directory,
                       const std::optional<QString>& preCommand, const QString& command) override {
        runs.push_back({QString::fromStdString(terminal.displayName()), name, directory, preCommand, command});
    }

    bool cliInstalled = false, pathConfigured = true, skillInstalled = false, bundleAvailable = true, canCheck = false;
    QString shell = "bash";
    std::string failure;
    bool deferPathDecision = false;
    std::function<void()> pathDecision;
    int skillRefreshes = 0, updateChecks = 0;
    std::vector<std::pair<QString, QString>> opened;
    std::vector<Run> runs;
};

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("SHELL", "/bin/sh");
        std::filesystem::create_directories(env.root() / "work");
        workDir = (env.root() / "work").string();
        // The fixture owns the store and the shell gets a plain pointer, so the store must outlive
        // the shell.
        settings = std::make_unique<SettingsStore>(env.configHome() / "com.zorvane.Runyard.json");
    }
    void TearDown() override {
        // The shell goes first, while the settings and integrations it points to still exist;
        // events still queued are then run before the members go.
        shell.reset();
        QApplication::processEvents();
    }

    // A new shell; its start-up load has run when this returns.
    AppShell& makeShell(ViewFactories views = placeholderViews()) {
        ShellOptions options;
        options.views = std::move(views);
        auto icon = std::make_unique<FakeTrayIcon>();
        icon->available = trayAvailable;
        // Borrowed: ownership moves to the options on the next line, so this pointer is good only
        // while the shell keeps the icon.
        tray = icon.get();
        options.trayIcon = std::move(icon);
        options.integrations = &integrations;
        options.settings = settings.get();
        options.exit = [this] { ++exits; };
        // On a second call the new shell is built before the assignment destroys the old one, so
        // for a moment both exist.
        shell = std::make_unique<AppShell>(std::move(options));
        QApplication::processEvents();
        return *shell;
    }
    AppState& state() { return shell->state(); }
    MainWindow& window() { return shell->mainWindow(); }
    ProcessManager& engine() { return state().processManager(); }

    CommandConfig saved(const std::string& name, const std::string& text) {
        CommandConfig config;
        config.name = name;
        config.command = text;
        config.workingDirectory = workDir;
        state().saveCommand(config);
        return config;
    }
    // Starts a saved command and waits until its program runs: for "exec <program> ...", until the
    // login shell has become that program (a shell still starting up ignores SIGTERM).
    RunningProcessPtr run(const std::string& name, const std::string& text = "exec sleep 60") {
        RunningProcessPtr entry = engine().start(saved(name, text));
        EXPECT_TRUE(waitFor([&] { return entry->status().is(ProcessStatus::Kind::running); }));
        const auto exec = text.find("exec ");
        if (exec != std::string::npos) {
            // For "exec sleep 60" the name starts at 5 and the next space is at 10, so the length
            // is 10 - 0 - 5 = 5: "sleep". With no argument find() gives npos, and substr() stops
            // at the end of the text.
            const std::string program = text.substr(exec + 5, text.find(' ', exec + 5) - exec - 5);
            EXPECT_TRUE(waitFor([&] { return programOf(*entry) == program; })) << program;
        }
        return entry;
    }
    static std::string programOf(const RunningProcess& entry) {
        // Empty matches no program name, so run() keeps polling until there is a process.
        if (!entry.process || entry.process->pid() <= 0) return {};
        // Linux keeps only the file name here, cut to 15 characters. A command such as "exec
        // /bin/sleep 60" would never match in run(), so give a short name without a path.
        std::string comm = readFile("/proc/" + std::to_string(entry.process->pid()) + "/comm");
        while (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        return comm;
    }
    // An entry of a saved command with the given status and no process (menus, tray rows).
    RunningProcessPtr entryWithStatus(const std::string& name, ProcessStatus status, bool adHoc = false) {
        RunningProcessPtr entry;
        if (adHoc) {
            entry = RunningProcess::createAdHoc("echo " + name, workDir, 100);
        } else {
            // The command is saved first, so the entry belongs to one that the state knows; the
            // ad-hoc branch saves nothing.
            entry = RunningProcess::createFromCommand(saved(name, "echo " + name), std::nullopt, 100);
        }
        // Set before the entry is appended, so the state first sees it with its final status.
        entry->setStatus(status);
        state().appendProcess(entry);
        return entry;
    }
    // The command editor sheet once it shows (none after a few seconds).
    static QWidget* shownEditor() {
        QWidget* editor = nullptr;
        // The list of windows is read afresh on each poll because the editor may not exist yet. A
        // timeout is not reported here, so callers must check for null.
        waitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->objectName() == "commandEditor") editor = top;
            return editor != nullptr;
        });
        return editor;
    }
    static bool hasLine(const RunningProcess& entry, const std::string& text) {
        for (const auto& line : entry.outputBuffer())
            if (line.text == text) return true;
        return false;
    }

    // Members are destroyed from the last upwards, so a shell that is still there goes before the
    // integrations and settings it uses.
    testing::FakeUiServices fakes;
    TempEnvironment env;
    std::string workDir;
    std::unique_ptr<SettingsStore> settings;
    FakeIntegrations integrations;
    FakeTrayIcon* tray = nullptr;
    bool trayAvailable = false; // whether the fake tray of the next shell has a tray
    std::unique_ptr<AppShell> shell;
    int exits = 0;
};

// A shell started with its window shown before each test.
class StartedShellTest : public ShellTest {
  protected:
    // The shell exists before the test body runs, so tests that need other settings or a tray from
    // the beginning use ShellTest. If the window is never exposed, the fatal failure here skips
    // the body.
    void SetUp() override {
        ShellTest::SetUp();
        makeShell();
        shell->start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }
};

} // namespace runyard::test
