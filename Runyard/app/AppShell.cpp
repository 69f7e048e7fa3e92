/*
 * Builds the parts of the app and wires them together with callbacks. The menus and the tray panel
 * hold small functions that call back into the shell, which passes quit requests to the quit
 * controller and window requests to the main, About or settings window. The parts share one
 * application state, made first and destroyed after the windows and the tray that refer to it.
 * Construction shows nothing: start() has to be called for the background tasks and the main
 * window.
 */
#include "Runyard/app/AppShell.h"

#include <QCoreApplication>
#include <QTimer>

#include "Runyard/app/AboutWindow.h"
#include "Runyard/app/ActivationPolicy.h"
#include "Runyard/app/ChildWindows.h"
#include "Runyard/app/AppIntegrations.h"
#include "Runyard/app/MainMenus.h"
#include "Runyard/app/MainWindow.h"
#include "Runyard/app/TrayController.h"
#include "Runyard/app/TrayIcon.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"

namespace runyard {

AppShell::AppShell(ShellOptions options, QObject* parent)
    : QObject(parent), state_(AppState::createForApplication(options.settings)), views_(std::move(options.views)),
      integrations_(options.integrations ? options.integrations : &standardIntegrations()),
      trayIcon_(options.trayIcon ? std::move(options.trayIcon) : std::make_unique<SystemTrayIcon>()),
      about_(std::make_unique<AboutWindowController>()) {
    QuitController::Hooks hooks;
    // The quit controller is built before the main window and outlives it in the destructor, so
    // these hooks test the pointer each time they run.
    hooks.isMainWindowOpen = [this] { return mainWindow_ && mainWindow_->isOpen(); };
    hooks.saveWindowFrame = [this] {
        if (mainWindow_ && mainWindow_->isOpen()) mainWindow_->saveFrame();
    };
    hooks.prepareForWindowPresentation = [] {};
    hooks.exit = std::move(options.exit);
    quit_ = std::make_unique<QuitController>(*state_, std::move(hooks));

    // These functions capture `this` and read the members when called, so they can be filled in
    // before the window they act on exists. They must not run until the constructor has assigned
    // it.
    ShellActions actions;
    actions.showAbout = [this] { showAbout(); };
    actions.showSettings = [this] { showSettings(); };
    actions.requestQuit = [this] { quit_->requestQuit(QuitController::Source::user); };
    actions.toggleFullScreen = [this] {
        if (mainWindow_->isFullScreen())
            mainWindow_->showNormal();
        else
            mainWindow_->showFullScreen();
    };
    actions.closeWindow = [this] { mainWindow_->close(); };
    mainWindow_ = std::make_unique<MainWindow>(*state_, views_, *integrations_, actions);
    childWindows_ = std::make_unique<ChildWindows>(mainWindow_.get());
    // Once quitting starts, the main window is told and an open tray panel is closed. The tray is
    // made further down, hence the null test.
    connect(quit_.get(), &QuitController::quitStarted, this, [this] {
        mainWindow_->setQuitting();
        if (tray_) tray_->closePanel();
    });

    TrayPanelActions panel;
    panel.reveal = [this](const RunningProcessPtr& entry) { reveal(entry); };
    panel.showMainWindow = [this] { reopen(); };
    panel.openSettings = [this] { showSettings(); };
    panel.quit = [this] { quit_->requestQuit(QuitController::Source::user); };
    tray_ = std::make_unique<TrayController>(*state_, *trayIcon_, std::move(panel));
}

// Settings and About have no parent widget, so they are deleted by hand. The tray, the child
// window list and the main window then go in a fixed order, while the state and the tray icon they
// were given references to are still alive.
AppShell::~AppShell() {
    if (settings_) delete settings_.data();
    if (about_ && about_->window()) delete about_->window();
    if (tray_) tray_->closePanel();
    tray_.reset();
    childWindows_.reset();
    mainWindow_.reset();
}

void AppShell::start() {
    state_->processManager().startBackgroundTasks();
    integrations_->refreshInstalledSkill();
    // The stored frame is applied before the window is presented, so it does not appear elsewhere
    // first.
    mainWindow_->restoreGeometryFromSettings();
    mainWindow_->present();
}

void AppShell::reopen() {
    // Without this, a tray click or a second launch during quitting would bring the window back.
    if (quit_->isQuitting()) return;
    mainWindow_->present();
    activation::prepareForWindowPresentation(mainWindow_.get());
}

void AppShell::reveal(const RunningProcessPtr& entry) {
    if (entry) state_->setSelectedProcessId(entry->id());
    reopen();
}

void AppShell::showAbout() {
    about_->show(mainWindow_.get());
    // Attaching is repeated on each call: a window let go when the main window closed is tied to
    // it again, and one still attached is left as it is.
    childWindows_->attach(about_->window());
}

void AppShell::showSettings() {
    // The pointer empties itself when the window is deleted on close, so a set pointer means the
    // window is reused rather than built twice.
    if (settings_) {
        activation::prepareForWindowPresentation(settings_);
        settings_->show();
        childWindows_->attach(settings_);
        return;
    }
    settings_ = views_.settings(*state_, nullptr);
    // The view factory may return no window; then nothing is shown.
    if (!settings_) return;
    settings_->setAttribute(Qt::WA_DeleteOnClose);
    centreWindow(settings_, mainWindow_.get());
    settings_->show();
    childWindows_->attach(settings_);
    activation::prepareForWindowPresentation(settings_);
}

} // namespace runyard
