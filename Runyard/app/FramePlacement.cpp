/*
 * Turns a stored window frame into one the user can reach on the present screens. The numbers are
 * made finite and bounded and the size is raised to the minimum; then a screen is chosen. A frame
 * whose title bar can be grabbed and which fits stays where it is, even if partly off screen; any
 * other is shrunk and moved fully onto the chosen screen.
 */
#include "Runyard/app/FramePlacement.h"

#include <algorithm>
#include <cmath>

namespace runyard {

namespace {

constexpr double coordinateLimit = 1 << 20;
constexpr int titleBarHeight = 28;
constexpr int reachableWidth = 100;

// Converting a NaN or a huge double to int is undefined, so NaN and infinity take the fallback and
// the rest is clamped first.
int sane(double value, int fallback) {
    if (!std::isfinite(value)) return fallback;
    return static_cast<int>(std::clamp(value, -coordinateLimit, coordinateLimit));
}

} // namespace

QRect placedFrame(const QRectF& stored, const QList<QRect>& screens, const QSize& minimum) {
    QRect frame(sane(stored.x(), 0), sane(stored.y(), 0), sane(stored.width(), 900), sane(stored.height(), 600));
    frame.setWidth(std::max(frame.width(), minimum.width()));
    frame.setHeight(std::max(frame.height(), minimum.height()));
    if (screens.isEmpty()) return frame;

    // The screen that holds the title bar's reachable part, else the one the frame overlaps most,
    // else the primary screen.
    const QRect titleBar(frame.left(), frame.top(), frame.width(), titleBarHeight);
    const QRect* target = nullptr;
    for (const QRect& screen : screens) {
        const QRect shared = screen.intersected(titleBar);
        // A frame narrower than the reachable width must show its whole width; a wider one needs
        // just that much.
        if (shared.width() >= std::min(reachableWidth, frame.width()) && shared.height() > 0 &&
            frame.top() >= screen.top()) {
            target = &screen;
            break;
        }
    }
    const bool titleBarOnScreen = target != nullptr;
    if (!target) {
        long long best = 0;
        for (const QRect& screen : screens) {
            const QRect shared = screen.intersected(frame);
            const long long area = shared.isEmpty() ? 0 : 1LL * shared.width() * shared.height();
            // The strict comparison keeps the earlier screen on a tie, and no overlap leaves the
            // target null.
            if (area > best) {
                best = area;
                target = &screen;
            }
        }
    }
    if (!target) target = &screens.front();

    const QRect& screen = *target;
    const QSize fitted(std::min(frame.width(), screen.width()), std::min(frame.height(), screen.height()));
    if (titleBarOnScreen && fitted == frame.size()) return frame;
    frame.setSize(fitted);
    // QRect's right edge is inclusive, hence the + 1. On a screen 1920 wide at 0, a frame 900 wide
    // at 1850 moves to 1919 - 900 + 1 = 1020. The fitted size keeps the lower bound from passing
    // the upper one, which std::clamp requires.
    frame.moveLeft(std::clamp(frame.left(), screen.left(), screen.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), screen.top(), screen.bottom() - frame.height() + 1));
    return frame;
}

} // namespace runyard
