#pragma once
// The tray icon while the "showInMenuBar" setting is on: shown when the desktop has a tray (checked
// again every second while the setting is on, so a tray that appears or goes is followed), with the
// label of the menu-bar summary; a click opens or closes the panel. The app never changes the setting.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Runyard/app/TrayPanel.h"
#include "Runyard/engine/state/SidebarItems.h"

namespace runyard {

class AppState;
class TrayIcon;

class TrayController : public QObject {
    Q_OBJECT

  public:
    TrayController(AppState& state, TrayIcon& icon, TrayPanelActions actions, QObject* parent = nullptr);

    // The icon is really shown: the setting is on, a tray exists and the icon is visible there.
    // Writes one line to the system log whenever the answer changes.
    bool isItemVisible();
    // Follows the setting and the tray's availability now.
    void update();

    void togglePanel();
    void openPanel();
    void closePanel();
    TrayPanel* panel() const { return panel_; }
    // The log line for a visibility answer and the icon's area.
    static QString logLine(bool visible, const QRect& area);

  private:
    // Entries are watched while the icon is shown.
    void watchEntries();
    void unwatchEntries();
    void refreshLabel();
    void applyLabel();

    AppState& state_;
    TrayIcon& icon_;
    TrayPanelActions actions_;
    QTimer recheck_;
    QPointer<TrayPanel> panel_;
    // The entries whose changes this controller receives.
    std::unordered_map<const RunningProcess*, RunningProcessPtr> watched_;
    std::optional<SidebarLayout::MenuBarSummary> shownSummary_;
    std::optional<bool> lastReported_;
};

} // namespace runyard
