#pragma once
// Whether the app would run without a task-bar presence: only while its tray icon is really shown, no
// window of its own is showing, the main window is closed and no window is about to be shown. Linux
// desktops give apps no switch for this, so the decision has no visible effect; what it asks for is
// kept: a window about to be shown is brought forward and activated.
class QWidget;

namespace runyard::activation {

enum class Policy { regular, accessory };

// `trayItemVisible` is asked only while the setting is on.
template <class TrayVisible>
Policy desiredPolicy(bool showInMenuBar, TrayVisible&& trayItemVisible, bool presentationPending, bool mainWindowOpen) {
    if (!showInMenuBar) return Policy::regular;
    const bool visible = trayItemVisible();
    return (visible && !presentationPending && !mainWindowOpen) ? Policy::accessory : Policy::regular;
}

// Brings a window that is about to be shown (or already is) forward: restored, raised, activated.
void prepareForWindowPresentation(QWidget* window);

} // namespace runyard::activation
