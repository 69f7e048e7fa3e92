/*
 * Takes every quit request through one gate, which either asks the user, stops the runs, or ends
 * at once when none are active. A request that passes sets quitting_, announces quitStarted(), and
 * reaches finish() directly or from the engine's reply. The question in the main window is tracked
 * by a flag in AppState, the separate alert by askingInAlert_.
 */
#include "Runyard/app/QuitController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>

#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/state/ExternalChangeBridge.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/services/UiServices.h"

namespace runyard {

ui::Alert quitAlert(AppState& state) {
    ui::Alert alert;
    alert.title = QStringLiteral("Quit Runyard?");
    alert.message = state.quitConfirmationMessage();
    alert.style = ui::Alert::Style::Warning;
    // The order matters: requestQuit() reads button 0 as consent, and the shortcut below belongs
    // to the first button.
    alert.buttons = {{QStringLiteral("Quit Anyway"), ui::AlertButton::Role::Destructive},
                     {QStringLiteral("Cancel"), ui::AlertButton::Role::Cancel}};
    // Asking to quit again while the question shows is the answer.
    alert.firstButtonShortcut = QKeySequence(Qt::CTRL | Qt::Key_Q);
    return alert;
}

QuitController::QuitController(AppState& state, Hooks hooks, QObject* parent)
    : QObject(parent), state_(state), hooks_(std::move(hooks)) {}

void QuitController::watchApplication() {
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { requestQuit(Source::logout); });
}

bool QuitController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        requestQuit(Source::platform);
        // Consuming the event keeps Qt from ending the loop before the runs are stopped; finish()
        // ends it instead.
        return true;
    }
    return false;
}

void QuitController::requestQuit(Source source) {
    if (quitting_) return;
    if (hooks_.saveWindowFrame) hooks_.saveWindowFrame();
    ProcessManager& engine = state_.processManager();
    // With nothing to stop, quitStarted() and finished() are both emitted within this call.
    if (!engine.hasRunningAppProcesses()) {
        quitting_ = true;
        emit quitStarted();
        finish();
        return;
    }
    const bool mayAsk = source == Source::user || source == Source::platform;
    if (mayAsk && state_.settingsStore().warnOnExitIfRunning()) {
        const bool mainWindowOpen = hooks_.isMainWindowOpen && hooks_.isMainWindowOpen();
        if (mainWindowOpen) {
            // The first request raises the flag and returns; a second one finds it raised and
            // falls through to stopRunsAndExit().
            if (!state_.showQuitConfirmation()) {
                // The main window asks; its "Quit Anyway" comes back here while the flag is still set.
                state_.setShowQuitConfirmation(true);
                return;
            }
        } else {
            // No window can show the question now. A flag left raised would make a later request
            // with the window open count as the answer.
            state_.setShowQuitConfirmation(false);
            if (askingInAlert_) return;
            askingInAlert_ = true;
            if (hooks_.prepareForWindowPresentation) hooks_.prepareForWindowPresentation();
            ui::Alert alert = quitAlert(state_);
            alert.staysOnTop = true; // no main window holds it
            // The answer arrives later, possibly after this controller is gone.
            QPointer<QuitController> self(this);
            ui::uiServices().dialogs->showAlert(nullptr, alert, [self](int button) {
                if (!self) return;
                self->askingInAlert_ = false;
                // A signal or logout may have started the quit while the alert was showing; the
                // runs must not be stopped twice.
                if (button == 0 && !self->quitting_) self->stopRunsAndExit();
            });
            return;
        }
    }
    stopRunsAndExit();
}

void QuitController::stopRunsAndExit() {
    // Set before the engine is called, so a request arriving while the runs stop returns early.
    quitting_ = true;
    emit quitStarted();
    QPointer<QuitController> self(this);
    state_.processManager().terminateAllForQuit([self] {
        if (self) self->finish();
    });
}

void QuitController::finish() {
    if (finished_) return;
    finished_ = true;
    if (hooks_.saveWindowFrame) hooks_.saveWindowFrame();
    // The process-wide observer outlives the event loop: its socket goes now, or stays behind.
    ExternalChangeBridge::shared().stopObserving();
    emit finished();
    if (hooks_.exit)
        hooks_.exit();
    else
        QCoreApplication::exit(0);
}

} // namespace runyard
