#pragma once
// The main window's menus: Runyard, File, Commands, Window and Help. Built by functions over the
// application state and rebuilt when the state they show changes (selection, the selected entry's
// status, name and command link, the saved commands, the installers and the updater), not only when
// opened. Per-process items hold the entry that was selected when they were built.
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "Runyard/engine/settings/TerminalTypes.h"
#include "Runyard/engine/supervision/RunningProcess.h"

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

    QMenu* appMenu() const { return appMenu_; }
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* commandsMenu() const { return commandsMenu_; }
    QMenu* windowMenu() const { return windowMenu_; }
    QMenu* helpMenu() const { return helpMenu_; }

    // Builds the Commands menu again for the current selection.
    void rebuildCommandsMenu();
    // Brings the installer and update items up to date.
    void refreshIntegrationItems();
    // Runs the menus' actions on nothing once quitting has begun.
    void setEnabledForQuit(bool enabled);

    // --- The actions behind the items (also used by the tray and by tests) ---
    void exportCommands();
    void restoreCommands();
    void toggleCliTools();
    void toggleSkill();
    void runInTerminal(const TerminalChoice& terminal, const RunningProcessPtr& entry);

  private:
    QAction* addAction(QMenu* menu, const QString& title, const QString& shortcut, std::function<void()> action);
    void buildAppMenu();
    void buildFileMenu();
    void buildWindowMenu();
    void buildHelpMenu();
    void watchSelectedProcess();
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
    RunningProcessPtr watched_;
    std::vector<QMetaObject::Connection> watchedConnections_;
    bool quitting_ = false;
};

// The line that puts ~/.local/bin on the PATH for `shellName`.
QString pathLine(const QString& shellName);
// The informative text of "CLI Tools Installed".
QString cliInstalledMessage(bool pathConfigured, const QString& shellName, const QString& shellConfigFile);

} // namespace runyard
