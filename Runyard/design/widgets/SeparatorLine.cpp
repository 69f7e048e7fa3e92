/*
 * Fixes its height at one pixel, leaving the width to the layout, and fills itself with one
 * colour.
 */
#include "Runyard/design/widgets/SeparatorLine.h"

#include <QPainter>

#include "Runyard/design/Colors.h"

namespace runyard::design {

SeparatorLine::SeparatorLine(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

void SeparatorLine::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Color::separator()); }

} // namespace runyard::design
