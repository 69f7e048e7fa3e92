#pragma once
// The look every window of the app shares: Fusion, the app's dark palette and its fonts. Applied once
// to the application, by the app at start-up and by every GUI test.
class QApplication;
class QPalette;

namespace runyard::design {

// Fusion, the app's dark palette and its default font.
void applyAppStyle(QApplication& app);
// The dark palette built from the colour table.
QPalette appPalette();

} // namespace runyard::design
