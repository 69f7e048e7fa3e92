/*
 * Builds the menu bar once, then keeps item texts, visibility and enabled state in step with
 * AppState and AppIntegrations. State signals set a pending flag and queue one refreshNow, which
 * follows the selected process and then rewrites the Commands menu. Clicks go through a common
 * wrapper that drops them while quitting, and then to AppState, its process manager, the
 * integrations or the shell's callbacks. The build steps have to run before the first refresh,
 * because the refresh code uses the item pointers without null checks.
 */
#include "Runyard/app/MainMenus.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QDate>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include "Runyard/app/AppIntegrations.h"
#include "Runyard/app/CatalogueRestore.h"
#include "Runyard/app/MenuText.h"
#include "Runyard/design/input/HeldKeys.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/services/UiServices.h"
#include "Runyard/settings/CatalogueExport.h"
#include "Runyard/sidebar/ProcessActions.h"
#include "shared/platform/Paths.h"

namespace runyard {

namespace {

// Asked again at each use and not cached, so an item's action follows the setting as it is at the
// click. With no stored preference the built-in choice stands in, so callers have no empty case to
// handle.
TerminalChoice preferredTerminal(const AppState& state) {
    return state.settingsStore().preferredTerminal().value_or(TerminalChoice::builtIn(SupportedTerminal::terminal));
}

// Null means either that the entry has no command link or that no saved command carries that id
// any more; callers must handle both. The pointer leads into the state's own list, so use it at
// once and do not keep it across a change to the saved commands.
const CommandConfig* savedCommandOf(const AppState& state, const RunningProcess& entry) {
    if (!entry.commandConfigId()) return nullptr;
    for (const auto& command : state.savedCommands())
        if (command.id == *entry.commandConfigId()) return &command;
    return nullptr;
}

} // namespace

// When the PATH is not configured, the config file name is used twice. With "~/.zshrc" the text
// says to add the line to ~/.zshrc, shows the line from pathLine on its own, and ends with "source
// ~/.zshrc".
QString cliInstalledMessage(bool pathConfigured, const QString& shellName, const QString& shellConfigFile) {
    const QString head = QStringLiteral("CLI tools installed at ~/.local/bin/runyard\n\n");
    if (pathConfigured) return head + QStringLiteral("You can now use 'runyard' from your terminal.");
    return head + QStringLiteral("~/.local/bin is not in your PATH. Add this line to your ") + shellConfigFile +
           QStringLiteral(":\n\n") + pathLine(shellName) +
           QStringLiteral("\n\nThen restart your terminal or run: source ") + shellConfigFile;
}

// Being a child of the bar, this object is deleted with it. The order of the build calls is the
// order of the menus on the bar: Runyard, File, Commands, Window, Help.
MainMenus::MainMenus(QMenuBar* bar, AppState& state, AppIntegrations& integrations, ShellActions actions,
                     QWidget* dialogParent)
    : QObject(bar), state_(state), integrations_(integrations), actions_(std::move(actions)),
      dialogParent_(dialogParent), bar_(bar) {
    buildAppMenu();
    buildFileMenu();
    buildCommandsMenu();
    buildWindowMenu();
    buildHelpMenu();
    refreshIntegrationItems();
    // refreshNow returns at once unless an update is pending, so the flag is raised by hand to get
    // the first fill before the constructor ends. The signals are connected after that, so
    // building the menus queues no extra update.
    refreshPending_ = true;
    refreshNow();

    connect(&integrations_, &AppIntegrations::changed, this, &MainMenus::refreshIntegrationItems);
    connect(&state_, &AppState::selectedProcessIdChanged, this, &MainMenus::scheduleRefresh);
    connect(&state_, &AppState::runningProcessesChanged, this, &MainMenus::scheduleRefresh);
    connect(&state_, &AppState::savedCommandsChanged, this, &MainMenus::scheduleRefresh);
    // Only these two settings and the opening of the menu mark the terminal list stale. An
    // ordinary update, such as a status change, therefore does not ask for the available terminals
    // again.
    auto terminalsChanged = [this] {
        terminalsStale_ = true;
        scheduleRefresh();
    };
    connect(&state_.settingsStore(), &SettingsStore::preferredTerminalChanged, this, terminalsChanged);
    connect(&state_.settingsStore(), &SettingsStore::customTerminalChanged, this, terminalsChanged);
    // Opening the menu shows it as it is now; the installed terminals are looked up again then.
    connect(commandsMenu_, &QMenu::aboutToShow, this, [this] {
        // The flag is forced because the menu may open with no change waiting. If a queued update
        // was already on its way, it later finds the flag down and does nothing.
        terminalsStale_ = true;
        refreshPending_ = true;
        refreshNow();
    });
    // A shortcut is matched against the items as they are: a waiting update runs first.
    qApp->installEventFilter(this);
    design::HeldKeys::shared();
}

// qApp is null once the application object is gone, and then there is no filter left to take off.
MainMenus::~MainMenus() {
    if (qApp) qApp->removeEventFilter(this);
}

// Installed on the application, so it sees the events of all widgets and must let nearly
// everything through. Qt sends ShortcutOverride before it looks for a matching shortcut, which is
// the last moment at which items can still be shown, hidden or enabled for that key.
bool MainMenus::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    if (refreshPending_) refreshNow();
    // A held Ctrl shortcut acts once: its repeats go on as plain key presses, which no item takes.
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & Qt::ControlModifier) && design::HeldKeys::shared().isRepeat(*key)) {
        // Accepting the event tells Qt that the key is wanted as ordinary input, so shortcut
        // matching is skipped. Returning true also keeps the event from its receiver.
        event->accept();
        return true;
    }
    return false;
}

// If selection, status and name change in one turn, the first call raises the flag and queues the
// update, and the other two return here. One update then covers all three, and refreshCount_ grows
// by 1.
void MainMenus::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &MainMenus::refreshNow, Qt::QueuedConnection);
}

void MainMenus::refreshNow() {
    if (!refreshPending_) return;
    // Lowered before the work starts, so that a change signalled from within the update queues
    // another one and is not lost.
    refreshPending_ = false;
    ++refreshCount_;
    watchSelectedProcess();
    updateCommandsMenu();
}

// The menu owns the item. An empty shortcut leaves the item without a key, and an empty title is
// allowed for items whose text updateCommandsMenu fills in later.
QAction* MainMenus::addAction(QMenu* menu, const QString& title, const QString& shortcut, std::function<void()> action) {
    auto* item = new QAction(title, menu);
    if (!shortcut.isEmpty()) item->setShortcut(QKeySequence(shortcut));
    // A held key must not repeat a stop, a restart or a quit.
    item->setAutoRepeat(false);
    // quitting_ is read when the item is triggered, not when it is made, so one flag silences the
    // items made here without touching each of them. An empty action is tolerated and does
    // nothing.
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
    // Made without addAction, because its wrapper ignores triggers once quitting_ is set, and this
    // item has to keep passing the request on.
    auto* quit = new QAction(QStringLiteral("Quit Runyard"), appMenu_);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    quit->setAutoRepeat(false);
    // Without a role Qt leaves the item where it was put. By default it may judge an item by its
    // text and move it to the application menu on macOS.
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
    // In menu text a single ampersand marks the mnemonic letter, so it is doubled to show one "&".
    // The texts set in refreshIntegrationItems need the same doubling.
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

// Needs the App and File menus to be built already. The labels are read from the integrations each
// time, so after a failed install or removal they show what is really there.
void MainMenus::refreshIntegrationItems() {
    checkForUpdates_->setEnabled(integrations_.canCheckForUpdates());
    cliItem_->setText(integrations_.isCliInstalled() ? QStringLiteral("Remove CLI Tools") : QStringLiteral("Install CLI Tools"));
    const bool skillInstalled = integrations_.isSkillInstalled();
    skillItem_->setText(skillInstalled ? QStringLiteral("Remove Claude Code Skill && Agent")
                                       : QStringLiteral("Install Claude Code Skill && Agent"));
    // An installed skill can be removed even when no bundle is available. Installed without a
    // bundle gives enabled; neither installed nor available gives disabled, as there would be
    // nothing to install from.
    skillItem_->setEnabled(skillInstalled || integrations_.isSkillBundleAvailable());
}

// Changes only the flag that the addAction wrapper tests; the items keep their look. Passing true
// again lets the actions through, for instance if a quit does not go ahead.
void MainMenus::setEnabledForQuit(bool enabled) {
    quitting_ = !enabled;
}

// Moves the per-entry signal connections from the old selection to the new one. When the selection
// is the same entry as before it returns early, so connections are not doubled and one change does
// not call scheduleRefresh several times.
void MainMenus::watchSelectedProcess() {
    RunningProcessPtr selected = state_.selectedProcess();
    if (selected == watched_) return;
    for (const auto& connection : watchedConnections_)
        disconnect(connection);
    // The old handles are dropped even when nothing is selected now, so an entry that is no longer
    // selected cannot cause updates.
    watchedConnections_.clear();
    watched_ = selected;
    if (!watched_) return;
    for (auto signal : {&RunningProcess::statusChanged, &RunningProcess::displayNameChanged,
                        &RunningProcess::commandConfigIdChanged, &RunningProcess::workingDirectoryChanged})
        watchedConnections_.push_back(connect(watched_.get(), signal, this, &MainMenus::scheduleRefresh));
}

// The items from Stop onwards are made in one unbroken run at the end of the menu, since
// processSection_ is cut out by position. An item added after that point is hidden whenever
// nothing is selected.
void MainMenus::buildCommandsMenu() {
    commandsMenu_ = bar_->addMenu(QStringLiteral("Commands"));
    QMenu* menu = commandsMenu_;
    addAction(menu, QStringLiteral("Show Command Palette"), QStringLiteral("Ctrl+K"), [this] {
        // The query is cleared before the palette is made visible, so the palette does not open
        // with the text of an earlier search.
        state_.setSearchQuery(QString());
        state_.setCommandPaletteVisible(true);
    });
    menu->addSeparator();
    editItem_ = addAction(menu, QStringLiteral("Edit Command..."), QStringLiteral("Ctrl+E"), [this] {
        // Reads the live selection, not bound_. The item is enabled by the command link alone, so
        // the saved command is looked up here and a missing one ends the action quietly.
        const RunningProcessPtr entry = state_.selectedProcess();
        if (!entry) return;
        const CommandConfig* command = savedCommandOf(state_, *entry);
        if (!command) return;
        // Must come before the visibility change: the main window creates the editor in response
        // to that change and passes it the command set here.
        state_.setCommandBeingEdited(*command);
        state_.setCommandEditorVisible(true);
    });
    menu->addSeparator();
    findItem_ = addAction(menu, QStringLiteral("Find in Output..."), QStringLiteral("Ctrl+F"),
                          [this] { state_.setShouldOpenOutputSearch(true); });
    findNextItem_ = addAction(menu, QStringLiteral("Find Next"), QStringLiteral("Ctrl+G"), [this] { state_.setShouldFindNext(true); });
    findPreviousItem_ = addAction(menu, QStringLiteral("Find Previous"), QStringLiteral("Ctrl+Shift+G"),
                                  [this] { state_.setShouldFindPrevious(true); });
    menu->addSeparator();
    // A plain line of text with no action behind it. It is visible only while the process section
    // is hidden.
    noSelectionItem_ = menu->addAction(QStringLiteral("No process selected"));
    noSelectionItem_->setEnabled(false);

    // The per-process items act on the entry of the last update; each checks it is still there.
    auto withEntry = [this](auto act) {
        // The returned closure reads bound_ when the item is triggered, so these items can be made
        // once, before any process is selected.
        return [this, act] {
            // A local copy is handed on, because the action may lead to an update that replaces
            // bound_ while act is still running.
            if (const RunningProcessPtr entry = bound_) act(entry);
        };
    };
    // The count of items so far is the index of the next one. Palette, separator, Edit, separator,
    // three Find items, separator and the "No process selected" line make 9, so Stop sits at index
    // 9.
    const size_t firstProcessItem = size_t(menu->actions().size());
    stopItem_ = addAction(menu, {}, QStringLiteral("Ctrl+."),
                          withEntry([this](const RunningProcessPtr& entry) { state_.processManager().stop(entry); }));
    forceStopItem_ = addAction(menu, {}, QStringLiteral("Ctrl+Shift+."),
                               withEntry([this](const RunningProcessPtr& entry) { state_.processManager().forceStop(entry); }));
    restartItem_ = addAction(menu, {}, QStringLiteral("Ctrl+R"),
                             withEntry([this](const RunningProcessPtr& entry) { state_.processManager().restart(entry); }));
    menu->addSeparator();
    addAction(menu, QStringLiteral("Copy Working Directory"), {}, withEntry([](const RunningProcessPtr& entry) {
        ui::uiServices().clipboard->setText(QString::fromStdString(entry->workingDirectory()));
    }));
    addAction(menu, QStringLiteral("Reveal in File Manager"), {},
              withEntry([](const RunningProcessPtr& entry) { sidebar::revealInFileManager(*entry); }));
    // Both the title and this action ask for the preferred terminal. The title does so at the last
    // update, the action at the click.
    openInPreferredItem_ = addAction(menu, {}, {}, withEntry([this](const RunningProcessPtr& entry) {
        integrations_.openInTerminal(preferredTerminal(state_), QString::fromStdString(entry->workingDirectory()));
    }));
    openInMenu_ = new QMenu(QStringLiteral("Open in ..."), menu);
    menu->addMenu(openInMenu_);
    menu->addSeparator();
    runInPreferredItem_ = addAction(menu, {}, {}, withEntry([this](const RunningProcessPtr& entry) {
        runInTerminal(preferredTerminal(state_), entry);
    }));
    runInMenu_ = new QMenu(QStringLiteral("Run in ..."), menu);
    menu->addMenu(runInMenu_);
    menu->addSeparator();
    dismissItem_ = addAction(menu, {}, {},
                             withEntry([this](const RunningProcessPtr& entry) { state_.processManager().removeProcess(entry); }));
    deleteItem_ = addAction(menu, {}, {}, withEntry([this](const RunningProcessPtr& entry) { state_.deleteProcess(entry); }));
    // Taken from the menu and not gathered one by one, so that the separators and the two submenu
    // entries belong to the section as well. Without them, stray separators would stay behind when
    // nothing is selected.
    const QList<QAction*> all = menu->actions();
    processSection_.assign(all.begin() + qsizetype(firstProcessItem), all.end());
}

// Rebuilds both submenus only if the list of terminals has really changed. The stale flag falls
// first, and the comparison below then decides whether the existing items can stay.
void MainMenus::fillTerminalMenus() {
    terminalsStale_ = false;
    const std::vector<TerminalChoice> terminals = integrations_.availableTerminals();
    std::vector<std::string> ids;
    ids.reserve(terminals.size());
    // The key joins id and name, so a terminal that keeps its id but gets a new name still counts
    // as a change and its items are made anew.
    for (const auto& terminal : terminals)
        ids.push_back(terminal.id() + '\n' + terminal.displayName());
    if (ids == listedTerminals_ && !openInMenu_->isEmpty()) return;
    listedTerminals_ = std::move(ids);
    for (QMenu* sub : {openInMenu_, runInMenu_}) {
        // The old items go later: one of them may be the item whose action caused this update.
        for (QAction* old : sub->actions()) {
            // actions() returns its own copy of the list, so removing items from the submenu does
            // not disturb the loop. Removal takes the item out of sight now, while its deletion
            // waits for the event loop.
            sub->removeAction(old);
            old->deleteLater();
        }
    }
    for (const auto& terminal : terminals) {
        const QString title = menutext::escaped(QString::fromStdString(terminal.displayName()));
        // The terminal is captured by value, because the local list is gone by the time the item
        // is clicked. The entry is still read from bound_ at the click, so a change of selection
        // needs no new submenu items.
        addAction(openInMenu_, title, {}, [this, terminal] {
            if (const RunningProcessPtr entry = bound_) integrations_.openInTerminal(terminal, QString::fromStdString(entry->workingDirectory()));
        });
        addAction(runInMenu_, title, {}, [this, terminal] {
            if (const RunningProcessPtr entry = bound_) runInTerminal(terminal, entry);
        });
    }
}

// Sets each item's state from the current selection. bound_ changes together with the titles, so
// an item that names a process acts on that same process even if the selection has moved on since.
void MainMenus::updateCommandsMenu() {
    const RunningProcessPtr selected = state_.selectedProcess();
    bound_ = selected;
    editItem_->setEnabled(selected && selected->commandConfigId());
    for (QAction* item : {findItem_, findNextItem_, findPreviousItem_})
        item->setEnabled(selected != nullptr);
    noSelectionItem_->setVisible(!selected);
    if (!selected) {
        // Hidden items take no keys: Ctrl+R and Ctrl+. go to the window's own key handling.
        for (QAction* item : processSection_)
            item->setVisible(false);
        // terminalsStale_ is left as it is here, so a lookup that fell due with nothing selected
        // is done at the first update that has a selection.
        return;
    }
    // The status decides which actions are offered. A running entry gets Stop and Force Stop; a
    // crashed one gets Restart and Dismiss; one that is restarting gets Restart alone. Delete does
    // not depend on the status, only on a saved command being found.
    const ProcessStatus::Kind kind = selected->status().kind();
    const bool running = kind == ProcessStatus::Kind::running || kind == ProcessStatus::Kind::runningPreCommand;
    const bool ended = kind == ProcessStatus::Kind::crashed || kind == ProcessStatus::Kind::stopped;
    // Shortened first and escaped second, so the length is judged on the plain name and not on
    // added escape characters.
    const QString name = menutext::escaped(menutext::shortName(selected->displayName()));
    const QString preferred = menutext::escaped(QString::fromStdString(preferredTerminal(state_).displayName()));
    if (terminalsStale_) fillTerminalMenus();

    auto set = [](QAction* item, const QString& text, bool visible) {
        if (item->text() != text) item->setText(text);
        item->setVisible(visible);
    };
    // These five depend on status or on a saved command, so the loop leaves them out. Showing them
    // first and hiding them afterwards would briefly make their shortcuts active. The rest of the
    // section is simply shown again after an update without a selection has hidden it.
    const QAction* const ownVisibility[] = {stopItem_, forceStopItem_, restartItem_, dismissItem_, deleteItem_};
    for (QAction* item : processSection_)
        if (std::find(std::begin(ownVisibility), std::end(ownVisibility), item) == std::end(ownVisibility))
            item->setVisible(true);
    // Hidden rather than disabled, so that their keys reach the window's own key handling.
    set(stopItem_, QStringLiteral("Stop ") + name, running);
    set(forceStopItem_, QStringLiteral("Force Stop ") + name, running);
    set(restartItem_, QStringLiteral("Restart ") + name, ended || kind == ProcessStatus::Kind::restarting);
    set(openInPreferredItem_, QStringLiteral("Open in ") + preferred, true);
    set(runInPreferredItem_, QStringLiteral("Run in ") + preferred, true);
    set(dismissItem_, QStringLiteral("Dismiss ") + name, ended);
    set(deleteItem_, QStringLiteral("Delete ") + name, savedCommandOf(state_, *selected) != nullptr);
}

// Directory and command text come from the saved command when there is one, so later edits to it
// count. An entry without a saved command supplies its own values. The name passed on is the
// entry's in both cases.
void MainMenus::runInTerminal(const TerminalChoice& terminal, const RunningProcessPtr& entry) {
    const CommandConfig* command = savedCommandOf(state_, *entry);
    const QString directory = QString::fromStdString(command ? command->workingDirectory : entry->workingDirectory());
    std::optional<QString> preCommand;
    if (command && command->preCommand)
        preCommand = QString::fromStdString(*command->preCommand);
    else if (entry->preCommand())
        preCommand = QString::fromStdString(*entry->preCommand());
    const QString text = QString::fromStdString(command ? command->command : entry->commandText());
    integrations_.runInTerminal(terminal, QString::fromStdString(entry->displayName()), directory, preCommand, text);
}

void MainMenus::exportCommands() {
    ui::FileChoice choice;
    choice.title = QStringLiteral("Export Commands");
    // With the year first, exports kept in one folder sort by day when listed by name.
    choice.suggestedName = QStringLiteral("runyard-export-%1.sqlite").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    choice.nameFilters = {QStringLiteral("SQLite database (*.sqlite)")};
    choice.defaultSuffix = QStringLiteral("sqlite");
    // The chooser answers through a callback, by which time the state may be gone. The callback
    // holds a guarded pointer to the state and does not capture this, so it does not depend on the
    // menus still existing. No path or an empty one ends it without an export.
    QPointer<AppState> state(&state_);
    ui::uiServices().dialogs->chooseSaveFile(dialogParent_, choice, [state](std::optional<QString> path) {
        if (!state || !path || path->isEmpty()) return;
        exportCatalogueReportingErrors(*state, path->toStdString());
    });
}

void MainMenus::restoreCommands() {
    ui::FileChoice choice;
    choice.title = QStringLiteral("Restore Commands");
    // The second filter lets a database be picked whose file name does not end in .sqlite.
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

// Whether to install or remove is decided by what is installed now, not by the item's label.
// Exceptions from the integrations stop here and become an alert, and on each path the label is
// read again.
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
        // Leaves before the success message, which would otherwise follow the error alert.
        return;
    }
    refreshIntegrationItems();
    // The message depends on the PATH decision, whose login-shell probe runs in the background.
    integrations_.afterCliPathDecision(this, [this] { showCliInstalled(); });
}

// The PATH state and the line are read once and captured, so the answer is judged by the same
// facts that chose the buttons, even if the configuration changes while the alert is open.
void MainMenus::showCliInstalled() {
    const bool configured = integrations_.isCliPathConfigured();
    const QString line = pathLine(integrations_.shellName());
    ui::Alert alert;
    alert.title = QStringLiteral("CLI Tools Installed");
    alert.message = cliInstalledMessage(configured, integrations_.shellName(), integrations_.shellConfigFile());
    alert.style = ui::Alert::Style::Informational;
    alert.buttons = {{QStringLiteral("OK"), ui::AlertButton::Role::Default}};
    // Added second, so its index is 1. When the PATH is configured, OK at index 0 is the only
    // button and the copy branch below cannot run.
    if (!configured) alert.buttons.push_back({QStringLiteral("Copy PATH Command"), ui::AlertButton::Role::Default});
    ui::uiServices().dialogs->showAlert(dialogParent_, alert, [configured, line](int button) {
        if (!configured && button == 1) ui::uiServices().clipboard->setText(line);
    });
}

void MainMenus::toggleSkill() {
    // Remembered before the change, because asking again afterwards would give the opposite
    // answer. It picks the operation here and decides further down whether a message is due: a
    // removal ends silently, an install reports its two paths.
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
