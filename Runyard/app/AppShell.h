#pragma once
// The app itself: it owns the application state, the main window, the About and settings windows, the
// tray icon with its panel, and the quit controller, and it carries out launch and reopen. main()
// makes one; tests make fresh ones with fakes.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "Runyard/app/QuitController.h"
#include "Runyard/app/TrayIcon.h"
#include "Runyard/app/ViewFactories.h"
#include "Runyard/engine/supervision/RunningProcess.h"

namespace runyard {

class AboutWindowController;
class ChildWindows;
class AppIntegrations;
class AppState;
class MainWindow;
class SettingsStore;
class TrayController;
class TrayIcon;

struct ShellOptions {
    ViewFactories views = standardViews();
    // The tray icon; the system's when empty.
    std::unique_ptr<TrayIcon> trayIcon;
    // The installers, updater and terminals; the standard ones when null.
    AppIntegrations* integrations = nullptr;
    // The settings; the process-wide store when null.
    SettingsStore* settings = nullptr;
    // Ends the event loop once quitting is done; QCoreApplication::exit(0) when empty.
    std::function<void()> exit;
};

class AppShell : public QObject {
    Q_OBJECT

  public:
    explicit AppShell(ShellOptions options = {}, QObject* parent = nullptr);
    ~AppShell() override;

    // Launch: the engine's background loops, a newer bundled skill, then the main window at its
    // stored frame.
    void start();
    // A later launch or the tray asks for the app: the main window comes back, restored and active.
    void reopen();
    // Selects the entry and shows the main window (the tray panel's rows).
    void reveal(const RunningProcessPtr& entry);
    void showAbout();
    // The one settings window, centred over the main window when that is visible.
    void showSettings();

    AppState& state() const { return *state_; }
    MainWindow& mainWindow() const { return *mainWindow_; }
    QuitController& quitController() const { return *quit_; }
    TrayController& tray() const { return *tray_; }
    TrayIcon& trayIcon() const { return *trayIcon_; }
    AboutWindowController& about() const { return *about_; }
    QWidget* settingsWindow() const { return settings_; }

  private:
    std::unique_ptr<AppState> state_;
    ViewFactories views_;
    AppIntegrations* integrations_;
    std::unique_ptr<TrayIcon> trayIcon_;
    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<AboutWindowController> about_;
    std::unique_ptr<ChildWindows> childWindows_; // About and Settings over the main window
    std::unique_ptr<QuitController> quit_;
    std::unique_ptr<TrayController> tray_;
    QPointer<QWidget> settings_;
};

} // namespace runyard
