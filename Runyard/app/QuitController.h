#pragma once
// The one place every request to quit goes through: the menu, the tray panel, the main window's
// "Quit Anyway", the platform's quit event, termination signals and logout. With runs of the app's
// own still active it asks first (in the main window when that is open, else in an alert of its
// own), unless warnings are off or the request came from a signal or logout; then the engine stops
// every run and the event loop ends in its reply. One quit at a time: requests made while the runs
// are being stopped are ignored.
#include <QObject>
#include <functional>

#include "Runyard/services/UiServices.h"

namespace runyard {

class AppState;

// The question asked before quitting with runs active: "Quit Anyway" (button 0) or "Cancel".
ui::Alert quitAlert(AppState& state);

class QuitController : public QObject {
    Q_OBJECT

  public:
    enum class Source { user, platform, signal, logout };

    struct Hooks {
        // Whether the main window is open (shown, also when minimised).
        std::function<bool()> isMainWindowOpen;
        // Stores the main window's frame when there is a main window.
        std::function<void()> saveWindowFrame;
        // Brings the app forward before its own quit alert.
        std::function<void()> prepareForWindowPresentation;
        // Ends the event loop; QCoreApplication::exit(0) when empty.
        std::function<void()> exit;
    };

    QuitController(AppState& state, Hooks hooks, QObject* parent = nullptr);

    void requestQuit(Source source = Source::user);
    // The runs are being stopped (or the app has finished).
    bool isQuitting() const { return quitting_; }

    // Routes the platform's quit event and logout to requestQuit().
    void watchApplication();

  signals:
    void quitStarted();
    void finished();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void stopRunsAndExit();
    void finish();

    AppState& state_;
    Hooks hooks_;
    bool quitting_ = false;
    bool askingInAlert_ = false;
    bool finished_ = false;
};

} // namespace runyard
