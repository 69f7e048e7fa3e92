// The suite's own small screen also when the suite is run by hand: the offscreen platform with a
// 700 × 500 screen, chosen before main() makes the application, unless the caller chose another
// platform than plain offscreen.
#include <QByteArray>
#include <QtGlobal>

namespace {

[[maybe_unused]] const bool smallScreenChosen = [] {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + RUNYARD_SMALL_SCREEN_CONFIG);
    return true;
}();

} // namespace
