#include "Runyard/app/TrayController.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include "Runyard/app/TrayIcon.h"
#include "Runyard/app/TrayLabel.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "shared/platform/SystemLog.h"

namespace runyard {

TrayController::TrayController(AppState& state, TrayIcon& icon, TrayPanelActions actions, QObject* parent)
    : QObject(parent), state_(state), icon_(icon), actions_(std::move(actions)) {
    recheck_.setInterval(1000);
    connect(&recheck_, &QTimer::timeout, this, &TrayController::update);
    connect(&state_.settingsStore(), &SettingsStore::showInMenuBarChanged, this, &TrayController::update);
    connect(&icon_, &TrayIcon::activated, this, &TrayController::togglePanel);
    for (auto signal : {&AppState::runningProcessesChanged, &AppState::sidebarItemOrderChanged,
                        &AppState::sidebarSeparatorsChanged})
        connect(&state_, signal, this, [this] {
            watchEntries();
            refreshLabel();
        });
    watchEntries();
    update();
}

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
    if (lastReported_ != visible) {
        lastReported_ = visible;
        platform::systemLog("MenuBar", logLine(visible, visible ? icon_.geometry() : QRect()).toStdString());
    }
    return visible;
}

void TrayController::update() {
    const bool wanted = state_.settingsStore().showInMenuBar();
    if (!wanted) {
        recheck_.stop();
        if (icon_.isVisible()) icon_.setVisible(false);
        closePanel();
        isItemVisible();
        return;
    }
    if (!recheck_.isActive()) recheck_.start();
    const bool available = icon_.isTrayAvailable();
    if (available && !icon_.isVisible()) {
        shownSummary_.reset();
        refreshLabel();
        icon_.setVisible(true);
    } else if (!available && icon_.isVisible()) {
        icon_.setVisible(false);
        closePanel();
    }
    isItemVisible();
}

void TrayController::watchEntries() {
    for (const auto& connection : entryConnections_)
        disconnect(connection);
    entryConnections_.clear();
    for (const auto& entry : state_.runningProcesses()) {
        entryConnections_.push_back(connect(entry.get(), &RunningProcess::statusChanged, this, &TrayController::refreshLabel));
        entryConnections_.push_back(connect(entry.get(), &RunningProcess::commandConfigIdChanged, this, &TrayController::refreshLabel));
        entryConnections_.push_back(connect(entry.get(), &RunningProcess::isAdHocChanged, this, &TrayController::refreshLabel));
    }
}

void TrayController::refreshLabel() {
    if (!state_.settingsStore().showInMenuBar()) return;
    const SidebarLayout::MenuBarSummary summary = state_.menuBarSummary();
    if (shownSummary_ == summary) return;
    shownSummary_ = summary;
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpr = screen ? screen->devicePixelRatio() : 2.0;
    icon_.setIcon(QIcon(traylabel::renderedImage(summary.activeCount, summary.hasCrashed, dpr)));
    icon_.setToolTip(traylabel::accessibilityText(summary.activeCount, summary.hasCrashed));
    ++iconUpdates_;
}

void TrayController::togglePanel() {
    if (panel_ && panel_->isVisible())
        closePanel();
    else
        openPanel();
}

void TrayController::openPanel() {
    closePanel();
    panel_ = new TrayPanel(state_, actions_);
    panel_->placeNear(icon_.geometry());
    panel_->show();
}

void TrayController::closePanel() {
    if (panel_) panel_->close();
    panel_ = nullptr;
}

} // namespace runyard
