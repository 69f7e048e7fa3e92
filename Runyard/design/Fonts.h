#pragma once
// The app's fonts, as pixel sizes (one typographic point of the design is one device-independent
// pixel). The family is the system font, checked to exist; monospaced ones use the system's fixed font.
#include <QFont>

namespace runyard::design {

struct Font {
    static QFont commandText();   // 12 px, monospaced: command lines
    static QFont rowTitle();      // 13 px: process names in sidebar and menu-bar rows
    static QFont sectionHeader(); // 11 px, semibold: sidebar header, section headers
    static QFont body();          // 13 px: the app's default font
};

// The system font at `pixelSize` with `weight`, monospaced when asked.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);

} // namespace runyard::design
