#include "Runyard/app/MainMenus.h"

#include <QAction>
#include <QDate>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include "Runyard/app/AppIntegrations.h"
#include "Runyard/app/CatalogueTransfer.h"
#include "Runyard/app/MenuText.h"
#include "Runyard/app/services/UiServices.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "shared/platform/Paths.h"

namespace runyard {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

TerminalChoice preferredTerminal(const AppState& state) {
    return state.settingsStore().preferredTerminal().value_or(TerminalChoice::builtIn(SupportedTerminal::terminal));
}

const CommandConfig* savedCommandOf(const AppState& state, const RunningProcess& entry) {
    if (!entry.commandConfigId()) return nullptr;
    for (const auto& command : state.savedCommands())
        if (command.id == *entry.commandConfigId()) return &command;
    return nullptr;
}

} // namespace

QString pathLine(const QString& shellName) {
    if (shellName == QStringLiteral("fish")) return QStringLiteral("set -Ux fish_user_paths $HOME/.local/bin $fish_user_paths");
    return QStringLiteral("export PATH=\"$HOME/.local/bin:$PATH\"");
}

QString cliInstalledMessage(bool pathConfigured, const QString& shellName, const QString& shellConfigFile) {
    const QString head = QStringLiteral("CLI tools installed at ~/.local/bin/runyard\n\n");
    if (pathConfigured) return head + QStringLiteral("You can now use 'runyard' from your terminal.");
    return head + QStringLiteral("~/.local/bin is not in your PATH. Add this line to your ") + shellConfigFile +
           QStringLiteral(":\n\n") + pathLine(shellName) +
           QStringLiteral("\n\nThen restart your terminal or run: source ") + shellConfigFile;
}

MainMenus::MainMenus(QMenuBar* bar, AppState& state, AppIntegrations& integrations, ShellActions actions,
                     QWidget* dialogParent)
    : QObject(bar), state_(state), integrations_(integrations), actions_(std::move(actions)),
      dialogParent_(dialogParent), bar_(bar) {
    buildAppMenu();
    buildFileMenu();
    commandsMenu_ = bar_->addMenu(QStringLiteral("Commands"));
    buildWindowMenu();
    buildHelpMenu();
    refreshIntegrationItems();
    rebuildCommandsMenu();

    connect(&integrations_, &AppIntegrations::changed, this, &MainMenus::refreshIntegrationItems);
    auto rebuild = [this] {
        watchSelectedProcess();
        rebuildCommandsMenu();
    };
    connect(&state_, &AppState::selectedProcessIdChanged, this, rebuild);
    connect(&state_, &AppState::runningProcessesChanged, this, rebuild);
    connect(&state_, &AppState::savedCommandsChanged, this, &MainMenus::rebuildCommandsMenu);
    connect(&state_.settingsStore(), &SettingsStore::preferredTerminalChanged, this, &MainMenus::rebuildCommandsMenu);
    connect(&state_.settingsStore(), &SettingsStore::customTerminalChanged, this, &MainMenus::rebuildCommandsMenu);
    watchSelectedProcess();
}

QAction* MainMenus::addAction(QMenu* menu, const QString& title, const QString& shortcut, std::function<void()> action) {
    auto* item = new QAction(title, menu);
    if (!shortcut.isEmpty()) item->setShortcut(QKeySequence(shortcut));
    // A held key must not repeat a stop, a restart or a quit.
    item->setAutoRepeat(false);
    connect(item, &QAction::triggered, this, [this, action = std::move(action)] {
        if (!quitting_ && action) action();
    });
    menu->addAction(item);
    return item;
}

void MainMenus::buildAppMenu() {
    appMenu_ = bar_->addMenu(QStringLiteral("Runyard"));
    addAction(appMenu_, QStringLiteral("About Runyard"), {}, [this] { if (actions_.showAbout) actions_.showAbout(); });
    appMenu_->addSeparator();
    checkForUpdates_ = addAction(appMenu_, QStringLiteral("Check for Updates..."), {},
                                 [this] { integrations_.checkForUpdates(); });
    appMenu_->addSeparator();
    addAction(appMenu_, QStringLiteral("Settings..."), QStringLiteral("Ctrl+,"),
              [this] { if (actions_.showSettings) actions_.showSettings(); });
    appMenu_->addSeparator();
    auto* quit = new QAction(QStringLiteral("Quit Runyard"), appMenu_);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    quit->setAutoRepeat(false);
    quit->setMenuRole(QAction::NoRole);
    // Quitting is never refused here: a quit already under way ignores it.
    connect(quit, &QAction::triggered, this, [this] { if (actions_.requestQuit) actions_.requestQuit(); });
    appMenu_->addAction(quit);
}

void MainMenus::buildFileMenu() {
    fileMenu_ = bar_->addMenu(QStringLiteral("File"));
    addAction(fileMenu_, QStringLiteral("New Command..."), QStringLiteral("Ctrl+N"), [this] { state_.showEditorForNewCommand(); });
    fileMenu_->addSeparator();
    addAction(fileMenu_, QStringLiteral("Export Commands..."), QStringLiteral("Ctrl+Shift+E"), [this] { exportCommands(); });
    addAction(fileMenu_, QStringLiteral("Restore Commands..."), QStringLiteral("Ctrl+Shift+I"), [this] { restoreCommands(); });
    fileMenu_->addSeparator();
    cliItem_ = addAction(fileMenu_, QStringLiteral("Install CLI Tools"), {}, [this] { toggleCliTools(); });
    skillItem_ = addAction(fileMenu_, QStringLiteral("Install Claude Code Skill && Agent"), {}, [this] { toggleSkill(); });
}

void MainMenus::buildWindowMenu() {
    windowMenu_ = bar_->addMenu(QStringLiteral("Window"));
    // Ctrl+F is Find in Output; full screen takes the desktop's own key.
    addAction(windowMenu_, QStringLiteral("Enter Full Screen"), QStringLiteral("F11"),
              [this] { if (actions_.toggleFullScreen) actions_.toggleFullScreen(); });
    addAction(windowMenu_, QStringLiteral("Close"), QStringLiteral("Ctrl+W"),
              [this] { if (actions_.closeWindow) actions_.closeWindow(); });
}

void MainMenus::buildHelpMenu() {
    helpMenu_ = bar_->addMenu(QStringLiteral("Help"));
    addAction(helpMenu_, QStringLiteral("Runyard Help"), QStringLiteral("Ctrl+?"),
              [] { ui::uiServices().launcher->openUrl(QUrl(QString::fromLatin1(helpUrl))); });
}

void MainMenus::refreshIntegrationItems() {
    checkForUpdates_->setEnabled(integrations_.canCheckForUpdates());
    cliItem_->setText(integrations_.isCliInstalled() ? QStringLiteral("Remove CLI Tools") : QStringLiteral("Install CLI Tools"));
    const bool skillInstalled = integrations_.isSkillInstalled();
    skillItem_->setText(skillInstalled ? QStringLiteral("Remove Claude Code Skill && Agent")
                                       : QStringLiteral("Install Claude Code Skill && Agent"));
    skillItem_->setEnabled(skillInstalled || integrations_.isSkillBundleAvailable());
}

void MainMenus::setEnabledForQuit(bool enabled) {
    quitting_ = !enabled;
}

void MainMenus::watchSelectedProcess() {
    RunningProcessPtr selected = state_.selectedProcess();
    if (selected == watched_) return;
    for (const auto& connection : watchedConnections_)
        disconnect(connection);
    watchedConnections_.clear();
    watched_ = selected;
    if (!watched_) return;
    for (auto signal : {&RunningProcess::statusChanged, &RunningProcess::displayNameChanged,
                        &RunningProcess::commandConfigIdChanged, &RunningProcess::workingDirectoryChanged})
        watchedConnections_.push_back(connect(watched_.get(), signal, this, &MainMenus::rebuildCommandsMenu));
}

void MainMenus::rebuildCommandsMenu() {
    // The old items go later: one of them may be the item whose action caused this rebuild.
    for (QAction* old : commandsMenu_->actions()) {
        commandsMenu_->removeAction(old);
        if (old->parent() == commandsMenu_) old->deleteLater();
        if (QMenu* sub = old->menu(); sub && sub->parent() == commandsMenu_) sub->deleteLater();
    }
    QMenu* menu = commandsMenu_;
    addAction(menu, QStringLiteral("Show Command Palette"), QStringLiteral("Ctrl+K"), [this] {
        state_.setSearchQuery(QString());
        state_.setCommandPaletteVisible(true);
    });
    menu->addSeparator();
    const RunningProcessPtr selected = state_.selectedProcess();
    QAction* edit = addAction(menu, QStringLiteral("Edit Command..."), QStringLiteral("Ctrl+E"), [this] {
        const RunningProcessPtr entry = state_.selectedProcess();
        if (!entry) return;
        const CommandConfig* command = savedCommandOf(state_, *entry);
        if (!command) return;
        state_.setCommandBeingEdited(*command);
        state_.setCommandEditorVisible(true);
    });
    edit->setEnabled(selected && selected->commandConfigId());
    menu->addSeparator();
    QAction* find = addAction(menu, QStringLiteral("Find in Output..."), QStringLiteral("Ctrl+F"),
                              [this] { state_.setShouldOpenOutputSearch(true); });
    QAction* next = addAction(menu, QStringLiteral("Find Next"), QStringLiteral("Ctrl+G"), [this] { state_.setShouldFindNext(true); });
    QAction* previous = addAction(menu, QStringLiteral("Find Previous"), QStringLiteral("Ctrl+Shift+G"),
                                  [this] { state_.setShouldFindPrevious(true); });
    for (QAction* item : {find, next, previous})
        item->setEnabled(selected != nullptr);
    menu->addSeparator();

    if (!selected) {
        auto* none = menu->addAction(QStringLiteral("No process selected"));
        none->setEnabled(false);
        return;
    }
    const RunningProcessPtr entry = selected;
    const ProcessStatus::Kind kind = entry->status().kind();
    const bool running = kind == ProcessStatus::Kind::running || kind == ProcessStatus::Kind::runningPreCommand;
    const bool ended = kind == ProcessStatus::Kind::crashed || kind == ProcessStatus::Kind::stopped;
    const QString name = menutext::escaped(menutext::shortName(entry->displayName()));

    QAction* stop = addAction(menu, QStringLiteral("Stop ") + name, QStringLiteral("Ctrl+."),
                              [this, entry] { state_.processManager().stop(entry); });
    QAction* force = addAction(menu, QStringLiteral("Force Stop ") + name, QStringLiteral("Ctrl+Shift+."),
                               [this, entry] { state_.processManager().forceStop(entry); });
    QAction* restart = addAction(menu, QStringLiteral("Restart ") + name, QStringLiteral("Ctrl+R"),
                                 [this, entry] { state_.processManager().restart(entry); });
    // Hidden rather than disabled, so that their keys reach the window's own key handling.
    stop->setVisible(running);
    force->setVisible(running);
    restart->setVisible(ended || kind == ProcessStatus::Kind::restarting);
    menu->addSeparator();

    addAction(menu, QStringLiteral("Copy Working Directory"), {},
              [entry] { ui::uiServices().clipboard->setText(qs(entry->workingDirectory())); });
    addAction(menu, QStringLiteral("Reveal in File Manager"), {}, [entry] {
        const QString folder = qs(platform::expandTilde(entry->workingDirectory()));
        ui::uiServices().launcher->openUrl(QUrl::fromLocalFile(folder));
    });
    const TerminalChoice preferred = preferredTerminal(state_);
    const std::vector<TerminalChoice> terminals = integrations_.availableTerminals();
    addAction(menu, QStringLiteral("Open in ") + menutext::escaped(qs(preferred.displayName())), {}, [this, entry] {
        integrations_.openInTerminal(preferredTerminal(state_), qs(entry->workingDirectory()));
    });
    QMenu* openIn = new QMenu(QStringLiteral("Open in ..."), menu);
    for (const auto& terminal : terminals)
        addAction(openIn, menutext::escaped(qs(terminal.displayName())), {},
                  [this, terminal, entry] { integrations_.openInTerminal(terminal, qs(entry->workingDirectory())); });
    menu->addMenu(openIn);
    menu->addSeparator();
    addAction(menu, QStringLiteral("Run in ") + menutext::escaped(qs(preferred.displayName())), {},
              [this, entry] { runInTerminal(preferredTerminal(state_), entry); });
    QMenu* runIn = new QMenu(QStringLiteral("Run in ..."), menu);
    for (const auto& terminal : terminals)
        addAction(runIn, menutext::escaped(qs(terminal.displayName())), {},
                  [this, terminal, entry] { runInTerminal(terminal, entry); });
    menu->addMenu(runIn);
    menu->addSeparator();
    QAction* dismiss = addAction(menu, QStringLiteral("Dismiss ") + name, {},
                                 [this, entry] { state_.processManager().removeProcess(entry); });
    dismiss->setVisible(ended);
    QAction* remove = addAction(menu, QStringLiteral("Delete ") + name, {}, [this, entry] { state_.deleteProcess(entry); });
    remove->setVisible(savedCommandOf(state_, *entry) != nullptr);
}

void MainMenus::runInTerminal(const TerminalChoice& terminal, const RunningProcessPtr& entry) {
    const CommandConfig* command = savedCommandOf(state_, *entry);
    const QString directory = qs(command ? command->workingDirectory : entry->workingDirectory());
    std::optional<QString> preCommand;
    if (command && command->preCommand)
        preCommand = qs(*command->preCommand);
    else if (entry->preCommand())
        preCommand = qs(*entry->preCommand());
    const QString text = qs(command ? command->command : entry->commandText());
    integrations_.runInTerminal(terminal, qs(entry->displayName()), directory, preCommand, text);
}

void MainMenus::exportCommands() {
    ui::FileChoice choice;
    choice.title = QStringLiteral("Export Commands");
    choice.suggestedName = QStringLiteral("runyard-export-%1.sqlite").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    choice.nameFilters = {QStringLiteral("SQLite database (*.sqlite)")};
    QPointer<AppState> state(&state_);
    ui::uiServices().dialogs->chooseSaveFile(dialogParent_, choice, [state](std::optional<QString> path) {
        if (!state || !path || path->isEmpty()) return;
        exportCatalogueReportingErrors(*state, path->toStdString());
    });
}

void MainMenus::restoreCommands() {
    ui::FileChoice choice;
    choice.title = QStringLiteral("Restore Commands");
    choice.nameFilters = {QStringLiteral("SQLite database (*.sqlite)"), QStringLiteral("All files (*)")};
    QPointer<AppState> state(&state_);
    ui::uiServices().dialogs->chooseExistingFile(dialogParent_, choice, [state](std::optional<QString> path) {
        if (!state || !path || path->isEmpty()) return;
        restoreCatalogue(*state, path->toStdString());
    });
}

void MainMenus::showInstallError(const QString& title, const QString& message) {
    ui::Alert alert;
    alert.title = title;
    alert.message = message;
    alert.style = ui::Alert::Style::Warning;
    alert.buttons = {{QStringLiteral("OK"), ui::AlertButton::Role::Default}};
    ui::uiServices().dialogs->showAlert(dialogParent_, alert, [](int) {});
}

void MainMenus::toggleCliTools() {
    if (integrations_.isCliInstalled()) {
        try {
            integrations_.uninstallCli();
        } catch (const std::exception& error) {
            showInstallError(QStringLiteral("CLI Tools Error"), QString::fromUtf8(error.what()));
        }
        refreshIntegrationItems();
        return;
    }
    try {
        integrations_.installCli();
    } catch (const std::exception& error) {
        showInstallError(QStringLiteral("CLI Tools Error"), QString::fromUtf8(error.what()));
        refreshIntegrationItems();
        return;
    }
    refreshIntegrationItems();
    const bool configured = integrations_.isCliPathConfigured();
    const QString line = pathLine(integrations_.shellName());
    ui::Alert alert;
    alert.title = QStringLiteral("CLI Tools Installed");
    alert.message = cliInstalledMessage(configured, integrations_.shellName(), integrations_.shellConfigFile());
    alert.style = ui::Alert::Style::Informational;
    alert.buttons = {{QStringLiteral("OK"), ui::AlertButton::Role::Default}};
    if (!configured) alert.buttons.push_back({QStringLiteral("Copy PATH Command"), ui::AlertButton::Role::Default});
    ui::uiServices().dialogs->showAlert(dialogParent_, alert, [configured, line](int button) {
        if (!configured && button == 1) ui::uiServices().clipboard->setText(line);
    });
}

void MainMenus::toggleSkill() {
    const bool installed = integrations_.isSkillInstalled();
    try {
        if (installed)
            integrations_.uninstallSkill();
        else
            integrations_.installSkill();
    } catch (const std::exception& error) {
        showInstallError(QStringLiteral("Claude Code Skill Error"), QString::fromUtf8(error.what()));
        refreshIntegrationItems();
        return;
    }
    refreshIntegrationItems();
    if (installed) return;
    ui::Alert alert;
    alert.title = QStringLiteral("Claude Code Skill & Agent Installed");
    alert.message = QStringLiteral("Skill installed at ") + integrations_.skillInstallPath() +
                    QStringLiteral("\nAgent installed at ") + integrations_.skillAgentPath() +
                    QStringLiteral("\n\nClaude Code can now start, monitor, and stop long-running processes via the Runyard CLI.");
    alert.style = ui::Alert::Style::Informational;
    alert.buttons = {{QStringLiteral("OK"), ui::AlertButton::Role::Default}};
    ui::uiServices().dialogs->showAlert(dialogParent_, alert, [](int) {});
}

} // namespace runyard
