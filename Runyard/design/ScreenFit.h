#pragma once
// Windows keep the sizes of the design wherever the screen has room for them. On a smaller screen (or
// at a large scale factor) they shrink to the screen's free area, so that nothing ends up out of reach
// (a sheet's buttons below the screen's edge); their content scrolls.
#include <QRect>
#include <QSize>

class QWidget;

namespace runyard::design {

// The room kept free between such a window and each edge of the screen's free area.
inline constexpr int screenMargin = 16;

// `wanted`, bounded by `area` less the margin on each side, never smaller than `minimum`.
QSize fittedSize(QSize wanted, QSize area, QSize minimum);
// `wanted`, fitted to the free area of the screen that `near` is on (the primary screen without one).
QSize fittedToScreen(QSize wanted, const QWidget* near, QSize minimum);

// The free area of the screen that `window` is on (the primary screen's without one).
QRect availableArea(const QWidget* window);
// Keeps a top-level window, its frame included when the window system has told it, within the free
// area of its screen: a minimum size that cannot fit gives way to the area (the content scrolls or
// shrinks), a larger window shrinks to it, and a window lying partly outside moves in.
void keepWithinScreen(QWidget* window);

} // namespace runyard::design
