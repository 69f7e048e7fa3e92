#pragma once
// The main window's menus: Runyard, File, Commands, Window and Help. Their items are made once; the
// Commands menu is brought up to date in place when the state it shows changes (selection, the
// selected entry's status, name and command link, the saved commands, the terminal settings), not only
// when opened. Changes are gathered into one update per turn of the event loop; the update also runs
// at once when the menu is about to show and before a shortcut is matched, so neither a user nor a
// key ever meets stale items. Per-process items act on the entry of the last update.
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "Runyard/engine/settings/TerminalTypes.h"
#include "Runyard/engine/supervision/RunningProcess.h"
#include "Runyard/integrations/ShellPathLine.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace runyard {

class AppIntegrations;
class AppState;

// What the menus ask of the shell.
struct ShellActions {
    std::function<void()> showAbout;
    std::function<void()> showSettings;
    std::function<void()> requestQuit;
    std::function<void()> toggleFullScreen;
    std::function<void()> closeWindow;
};

// The address "Runyard Help" opens.
inline constexpr const char* helpUrl = "https://zorvane.com/runyard/help";

class MainMenus : public QObject {
    Q_OBJECT

  public:
    // Fills `bar`; `dialogParent` is the window the menus' alerts and choosers belong to.
    MainMenus(QMenuBar* bar, AppState& state, AppIntegrations& integrations, ShellActions actions,
              QWidget* dialogParent);
    ~MainMenus() override;

    QMenu* appMenu() const { return appMenu_; }
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* commandsMenu() const { return commandsMenu_; }

    // Brings the Commands menu up to date now when a change is waiting (otherwise does nothing).
    void refreshNow();
    // Asks for the Commands menu to be brought up to date in the next turn of the event loop.
    void scheduleRefresh();
    // How many updates of the Commands menu have run (for measuring).
    int refreshCount() const { return refreshCount_; }
    // Brings the installer and update items up to date.
    void refreshIntegrationItems();
    // Runs the menus' actions on nothing once quitting has begun.
    void setEnabledForQuit(bool enabled);

    // --- The actions behind the items (also used by the tray and by tests) ---
    void exportCommands();
    void restoreCommands();
    void toggleCliTools();
    // "CLI Tools Installed", with the PATH advice when ~/.local/bin is not on the PATH.
    void showCliInstalled();
    void toggleSkill();
    void runInTerminal(const TerminalChoice& terminal, const RunningProcessPtr& entry);

  private:
    QAction* addAction(QMenu* menu, const QString& title, const QString& shortcut, std::function<void()> action);
    void buildAppMenu();
    void buildFileMenu();
    void buildWindowMenu();
    void buildHelpMenu();
    void buildCommandsMenu();
    void updateCommandsMenu();
    void fillTerminalMenus();
    void watchSelectedProcess();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showInstallError(const QString& title, const QString& message);

    AppState& state_;
    AppIntegrations& integrations_;
    ShellActions actions_;
    QPointer<QWidget> dialogParent_;
    QMenuBar* bar_;
    QMenu* appMenu_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* commandsMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QAction* checkForUpdates_ = nullptr;
    QAction* cliItem_ = nullptr;
    QAction* skillItem_ = nullptr;
    // The Commands menu's items, made once and updated in place.
    QAction* editItem_ = nullptr;
    QAction* findItem_ = nullptr;
    QAction* findNextItem_ = nullptr;
    QAction* findPreviousItem_ = nullptr;
    QAction* noSelectionItem_ = nullptr;
    QAction* stopItem_ = nullptr;
    QAction* forceStopItem_ = nullptr;
    QAction* restartItem_ = nullptr;
    QAction* openInPreferredItem_ = nullptr;
    QAction* runInPreferredItem_ = nullptr;
    QAction* dismissItem_ = nullptr;
    QAction* deleteItem_ = nullptr;
    QMenu* openInMenu_ = nullptr;
    QMenu* runInMenu_ = nullptr;
    // Everything shown only while a process is selected (separators included).
    std::vector<QAction*> processSection_;
    // The terminals the two submenus list; read again when the menu opens or the settings change.
    std::vector<std::string> listedTerminals_;
    bool terminalsStale_ = true;
    // The entry the per-process items act on: the selection at the last update.
    RunningProcessPtr bound_;
    bool refreshPending_ = false;
    int refreshCount_ = 0;
    RunningProcessPtr watched_;
    std::vector<QMetaObject::Connection> watchedConnections_;
    bool quitting_ = false;
};

// The informative text of "CLI Tools Installed"; its advice line is pathLine(shellName).
QString cliInstalledMessage(bool pathConfigured, const QString& shellName, const QString& shellConfigFile);

} // namespace runyard
