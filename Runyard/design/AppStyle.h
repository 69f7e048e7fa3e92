#pragma once
// The look every window of the app shares: Fusion with the app's own controls, the dark palette, its
// fonts, the keyboard focus ring and scroll areas that show the control with the focus. Applied once
// to the application, by the app at start-up and by every GUI test.
#include <QPixmap>

#include "Runyard/services/DialogService.h"

class QApplication;
class QPalette;

namespace runyard::design {

// The app's style, dark palette, default font, focus ring and focus scrolling.
void applyAppStyle(QApplication& app);
// The icon of an alert of `style`: the design system's warning, error or information symbol.
QPixmap alertIcon(ui::Alert::Style style, qreal devicePixelRatio);
// The dark palette built from the colour table.
QPalette appPalette();

} // namespace runyard::design
