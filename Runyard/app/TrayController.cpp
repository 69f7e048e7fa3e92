/*
 * Keeps the tray icon in step with the setting, the presence of a tray and the state of the
 * entries. Showing and hiding both go through update(), which the constructor, the setting's
 * signal and a one-second timer call. While the icon is shown, changes of entries run through
 * refreshLabel() to applyLabel(), which draws only when the summary differs. A click on the icon
 * toggles the panel. The state and the icon are held by reference and must outlive the controller.
 */
#include "Runyard/app/TrayController.h"

#include <QIcon>
#include <unordered_set>

#include "Runyard/engine/logging/Log.h"
#include "Runyard/app/TrayIcon.h"
#include "Runyard/app/TrayLabel.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"

namespace runyard {

TrayController::TrayController(AppState& state, TrayIcon& icon, TrayPanelActions actions, QObject* parent)
    : QObject(parent), state_(state), icon_(icon), actions_(std::move(actions)) {
    // Sets the period only; update() starts and stops the timer with the setting.
    recheck_.setInterval(1000);
    connect(&recheck_, &QTimer::timeout, this, &TrayController::update);
    connect(&state_.settingsStore(), &SettingsStore::showInMenuBarChanged, this, &TrayController::update);
    connect(&icon_, &TrayIcon::activated, this, &TrayController::togglePanel);
    connect(&state_, &AppState::runningProcessesChanged, this, [this] {
        if (!icon_.isVisible()) return; // a hidden icon follows the entries once it is shown
        watchEntries();
        refreshLabel();
    });
    connect(&state_, &AppState::sidebarItemOrderChanged, this, &TrayController::refreshLabel);
    connect(&state_, &AppState::sidebarSeparatorsChanged, this, &TrayController::refreshLabel);
    update();
}

// An area at (10, 0) of 22 by 22 gives "{{10, 0}, {22, 22}}"; an invalid one leaves the place
// after "status windows:" empty.
QString TrayController::logLine(bool visible, const QRect& area) {
    const QString frame = area.isValid() ? QStringLiteral("{{%1, %2}, {%3, %4}}")
                                               .arg(area.x())
                                               .arg(area.y())
                                               .arg(area.width())
                                               .arg(area.height())
                                         : QString();
    return QStringLiteral("Menu bar item in menu bar: %1 (status windows: %2)").arg(visible ? 1 : 0).arg(frame);
}

bool TrayController::isItemVisible() {
    const bool visible = state_.settingsStore().showInMenuBar() && icon_.isTrayAvailable() && icon_.isVisible();
    // The optional starts empty and so differs from both answers: the first call writes a line
    // even when the icon is hidden.
    if (lastReported_ != visible) {
        lastReported_ = visible;
        log::systemOnly(log::menuBar(), logLine(visible, visible ? icon_.geometry() : QRect()).toStdString());
    }
    return visible;
}

void TrayController::update() {
    const bool wanted = state_.settingsStore().showInMenuBar();
    if (!wanted) {
        recheck_.stop();
        if (icon_.isVisible()) icon_.setVisible(false);
        closePanel();
        unwatchEntries();
        isItemVisible();
        return;
    }
    // Starting a running QTimer begins its interval anew, so a running one is left alone.
    if (!recheck_.isActive()) recheck_.start();
    const bool available = icon_.isTrayAvailable();
    if (available && !icon_.isVisible()) {
        // Forgetting the last summary makes applyLabel() set icon and tooltip even if the counts
        // are unchanged. Both are in place before the icon appears.
        shownSummary_.reset();
        watchEntries();
        applyLabel();
        icon_.setVisible(true);
    } else if (!available && icon_.isVisible()) {
        icon_.setVisible(false);
        closePanel();
        unwatchEntries();
    }
    isItemVisible();
}

void TrayController::watchEntries() {
    // Only entries that came or went change their connections: a restore of hundreds of entries must
    // not pay for reconnecting all of them on every later change of the list.
    std::unordered_set<const RunningProcess*> present;
    present.reserve(state_.runningProcesses().size());
    for (const auto& entry : state_.runningProcesses()) {
        present.insert(entry.get());
        // emplace() reports false for an entry already watched, which keeps a second connection
        // from being made.
        if (!watched_.emplace(entry.get(), entry).second) continue;
        // The summary counts statuses and tells saved commands from ad-hoc ones.
        connect(entry.get(), &RunningProcess::rowFactsChanged, this, &TrayController::refreshLabel);
    }
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        // With no signal and no slot named, this drops all connections from the entry to this
        // controller.
        disconnect(it->second.get(), nullptr, this, nullptr);
        it = watched_.erase(it);
    }
}

void TrayController::unwatchEntries() {
    for (const auto& [raw, entry] : watched_)
        disconnect(entry.get(), nullptr, this, nullptr);
    watched_.clear();
}

void TrayController::refreshLabel() {
    // A hidden icon is given its label when it is shown.
    if (!state_.settingsStore().showInMenuBar() || !icon_.isVisible()) return;
    applyLabel();
}

void TrayController::applyLabel() {
    const SidebarLayout::MenuBarSummary summary = state_.menuBarSummary();
    // An equal summary stops here, which saves drawing the icon in all its sizes again.
    if (shownSummary_ == summary) return;
    shownSummary_ = summary;
    icon_.setIcon(traylabel::trayIcon(summary.activeCount, summary.hasCrashed));
    icon_.setToolTip(traylabel::accessibilityText(summary.activeCount, summary.hasCrashed));
}

void TrayController::togglePanel() {
    if (panel_ && panel_->isVisible())
        closePanel();
    else
        openPanel();
}

void TrayController::openPanel() {
    // Closes a panel that is still open first, so that panel_ never loses track of one.
    closePanel();
    panel_ = new TrayPanel(state_, actions_);
    panel_->placeNear(icon_.geometry());
    panel_->show();
}

void TrayController::closePanel() {
    // The panel deletes itself on close. panel_ is a QPointer and turns null by itself when the
    // panel was closed from elsewhere, so the test is enough.
    if (panel_) panel_->close();
    panel_ = nullptr;
}

} // namespace runyard
