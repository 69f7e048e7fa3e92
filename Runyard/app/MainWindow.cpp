/*
 * Lays out the main window with sidebar and detail view in a splitter, and shows the palette, the
 * editor and alerts as AppState asks for them. Each of these follows a state flag: a change signal
 * calls an update method, which compares the flag with what is on screen and opens or closes to
 * match. Closing by the user goes back through the same flags, so the update methods must bear
 * being called again from within. The stored frame is applied by restoreGeometryFromSettings and
 * saved when the window closes.
 */
#include "Runyard/app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "Runyard/app/ControlKeys.h"
#include "Runyard/app/FramePlacement.h"
#include "Runyard/app/MainMenus.h"
#include "Runyard/app/QuitController.h"
#include "Runyard/app/SidebarDivider.h"
#include "Runyard/design/ScreenFit.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/services/UiServices.h"

namespace runyard {

// The views come from factories and are parented to the splitter. The menus, the divider and the
// key filter are children of the window and go with it.
MainWindow::MainWindow(AppState& state, const ViewFactories& views, AppIntegrations& integrations,
                       const ShellActions& actions, QWidget* parent)
    : QMainWindow(parent), state_(state), views_(views), requestQuit_(actions.requestQuit) {
    setWindowTitle(QStringLiteral("Runyard"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(900, 600);
    // On a small screen, or at a large scale factor, the window opens within the screen's free area;
    // where even its minimum does not fit, it takes the whole area.
    resize(design::fittedToScreen(size(), nullptr, minimumSize().boundedTo(design::availableArea(nullptr).size())));
    design::keepWithinScreen(this);

    content_ = new QWidget(this);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, content_);
    // Dragging the divider stops at the sidebar's minimum width and cannot fold it away.
    splitter_->setChildrenCollapsible(false);
    sidebar_ = views_.sidebar(state_, splitter_);
    sidebar_->setMinimumWidth(SidebarDivider::minimumWidth);
    sidebar_->setMaximumWidth(SidebarDivider::maximumWidth);
    detail_ = views_.detail(state_, splitter_);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    // Extra width goes to the detail view: a window made 200 pixels wider leaves the sidebar as it
    // was.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    layout->addWidget(splitter_);
    setCentralWidget(content_);

    menus_ = new MainMenus(menuBar(), state_, integrations, actions, this);
    divider_ = new SidebarDivider(splitter_, state_.settingsStore(), this);
    keys_ = new ControlKeyFilter(state_, this, this);
    // Qt runs the filter installed last first, so this one sees a key before the filter that
    // MainMenus installed when it was constructed above.
    qApp->installEventFilter(keys_);

    connect(&state_, &AppState::isCommandPaletteVisibleChanged, this, &MainWindow::updatePalette);
    connect(&state_, &AppState::isCommandEditorVisibleChanged, this, &MainWindow::updateEditor);
    connect(&state_, &AppState::showQuitConfirmationChanged, this, &MainWindow::updateAlerts);
    connect(&state_, &AppState::alertErrorChanged, this, &MainWindow::updateAlerts);
}

MainWindow::~MainWindow() {
    if (qApp) qApp->removeEventFilter(keys_);
}

// A minimised window needs showNormal, as show alone would leave it minimised. Raising and
// activating cover the case where it is already open behind other windows.
void MainWindow::present() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::restoreGeometryFromSettings() {
    SettingsStore& settings = state_.settingsStore();
    if (const std::optional<QRectF> stored = settings.loadWindowFrame()) {
        QList<QRect> screens;
        // placedFrame takes the first screen as the primary one, so that goes in front and the
        // loop skips it to avoid listing it twice. Without a stored frame the size from the
        // constructor stands.
        if (QScreen* primary = QGuiApplication::primaryScreen()) screens.push_back(primary->availableGeometry());
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != QGuiApplication::primaryScreen()) screens.push_back(screen->availableGeometry());
        setGeometry(placedFrame(*stored, screens, minimumSize()));
    }
    design::keepWithinScreen(this);
    divider_->restore();
}

void MainWindow::saveFrame() {
    // For a maximised or full-screen window the size it would return to is stored, so the next
    // start does not open a normal window as large as the screen. geometry() leaves out the title
    // bar, which matches the client area placedFrame expects.
    const QRect frame = (isMaximized() || isFullScreen()) ? normalGeometry() : geometry();
    if (frame.isValid()) state_.settingsStore().saveWindowFrame(QRectF(frame));
}

void MainWindow::setQuitting() {
    menus_->setEnabledForQuit(false);
    keys_->setActive(false);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    event->accept(); // a top-level window is hidden, not deleted; the app keeps running
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Once shown, the frame the window system adds is known, and counts too.
    if (!event->spontaneous()) QTimer::singleShot(0, this, [this] { design::keepWithinScreen(this); });
    // Showing and hiding can happen repeatedly, so the flag limits openChanged to real
    // transitions: one true on opening, then one false once the window is no longer visible.
    if (!reportedOpen_) {
        reportedOpen_ = true;
        emit openChanged(true);
    }
}

void MainWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // Minimising keeps the window open.
    if (reportedOpen_ && !isVisible()) {
        reportedOpen_ = false;
        emit openChanged(false);
    }
}

void MainWindow::updatePalette() {
    if (state_.isCommandPaletteVisible()) {
        if (palette_) return;
        palette_ = views_.palette(state_, content_);
        if (palette_) {
            // The palette is in no layout; it is laid over the whole content area and raised above
            // the splitter. If the factory returns null, nothing is shown and a later change tries
            // again.
            palette_->setGeometry(content_->rect());
            palette_->raise();
            palette_->show();
            palette_->setFocus();
        }
    } else if (palette_) {
        QWidget* palette = palette_;
        // Cleared before hiding, so that if hiding leads back here the second call finds nothing
        // to close. Deletion is put off because the call may come from the palette's own code.
        palette_ = nullptr;
        palette->hide();
        palette->deleteLater();
    }
}

void MainWindow::updateEditor() {
    if (state_.isCommandEditorVisible()) {
        if (editor_) return;
        editor_ = views_.editor(state_, state_.commandBeingEdited(), this);
        if (!editor_) return;
        QPointer<AppState> state(&state_);
        // Runs whether the dialog finishes or is destroyed, so the visible flag cannot stay set
        // without an editor. The guarded pointer covers a dialog destroyed after the state.
        auto dismissed = [state] {
            if (!state) return;
            state->setPendingAdHocProcessId(std::nullopt);
            state->setCommandEditorVisible(false);
        };
        connect(editor_, &QDialog::finished, this, dismissed);
        connect(editor_, &QObject::destroyed, this, dismissed);
        editor_->open();
    } else if (editor_) {
        QDialog* editor = editor_;
        // Cleared first, because reject emits finished, which sets the state again. When the user
        // closed the dialog it is already hidden at this point, so it is not rejected a second
        // time.
        editor_ = nullptr;
        if (editor->isVisible()) editor->reject();
    }
}

// The quit question goes ahead of a waiting error. The error stays in the state and is shown once
// the question is answered.
void MainWindow::updateAlerts() {
    if (showingAlert_) return; // one alert at a time; the next one follows when it closes
    if (state_.showQuitConfirmation()) {
        showQuitAlert();
    } else if (state_.alertError()) {
        showErrorAlert();
    }
}

void MainWindow::showQuitAlert() {
    // A minimised window comes back first, so the question is seen.
    if (isMinimized() || !isVisible()) present();
    showingAlert_ = true;
    const ui::Alert alert = quitAlert(state_);
    QPointer<MainWindow> self(this);
    ui::uiServices().dialogs->showAlert(this, alert, [self](int button) {
        if (!self) return;
        self->showingAlert_ = false;
        if (button == 0) {
            // Decided while the flag is still set, so the request is not asked again.
            if (self->requestQuit_) self->requestQuit_();
            if (self) self->state_.setShowQuitConfirmation(false);
        } else {
            self->state_.setShowQuitConfirmation(false);
        }
        if (self) self->updateAlerts();
    });
}

void MainWindow::showErrorAlert() {
    // Copied, because the state may hold another error or none by the time the alert is closed.
    // The caller has checked that an error is present.
    const AppError error = *state_.alertError();
    showingAlert_ = true;
    ui::Alert alert;
    alert.title = QStringLiteral("Error");
    alert.message = error.errorDescription();
    alert.style = ui::Alert::Style::Warning;
    alert.buttons = {{QStringLiteral("OK"), ui::AlertButton::Role::Default}};
    QPointer<MainWindow> self(this);
    const QString shownId = error.id();
    ui::uiServices().dialogs->showAlert(this, alert, [self, shownId](int) {
        if (!self) return;
        // Lowered before the error is cleared, since clearing it signals updateAlerts, which
        // returns early while the flag is up. If error B arrives while A is shown, the ids differ,
        // so B is kept and shown next.
        self->showingAlert_ = false;
        // A different error that came while this one showed is shown next.
        if (self->state_.alertError() && self->state_.alertError()->id() == shownId)
            self->state_.setAlertError(std::nullopt);
        else
            self->updateAlerts();
    });
}

} // namespace runyard
