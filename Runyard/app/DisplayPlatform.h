#pragma once
// Which of Qt's platforms the app starts on, decided from the environment before Qt starts. The app
// places and raises its windows, which Wayland lets no client do: under a Wayland session that also
// offers X11 (XWayland, DISPLAY set) it runs on X11. Without any display it cannot run at all.
#include <QByteArray>

namespace runyard::display {

enum class Choice {
    asConfigured, // QT_QPA_PLATFORM is set, or only Wayland is there: Qt decides
    x11,          // QT_QPA_PLATFORM is unset and DISPLAY is set: Qt's "xcb" platform
    none,         // neither DISPLAY nor WAYLAND_DISPLAY (nor QT_QPA_PLATFORM) is set
};

Choice choose(const QByteArray& qpaPlatform, const QByteArray& display, const QByteArray& waylandDisplay);

// The message for Choice::none.
inline constexpr const char* noDisplayMessage =
    "Runyard needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set).";

// Applies the choice made from this process's environment: sets QT_QPA_PLATFORM for X11 and returns
// false (after printing the message) when there is no display.
bool prepareFromEnvironment();

} // namespace runyard::display
