#pragma once
// Where the main window goes from its stored frame: on a screen, with its title bar reachable, and no
// larger than that screen. Stored values may be anything (off every screen, huge, not numbers).
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace runyard {

// `stored` is the client area in global coordinates; `screens` the screens' available areas (the
// first is the primary one). The result keeps the stored frame when its title bar is on a screen and
// it fits there; otherwise it is shrunk to that screen and moved onto it.
QRect placedFrame(const QRectF& stored, const QList<QRect>& screens, const QSize& minimum);

} // namespace runyard
