#pragma once
// The app's fonts, as pixel sizes (one typographic point of the design is one device-independent
// pixel). The family is the system font, checked to exist; monospaced ones use the system's fixed font
// when the font configuration declares it fixed-width, else another family it declares so.
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

namespace runyard::design {

struct Font {
    static QFont commandText();   // 12 px, monospaced: command lines
    static QFont rowTitle();      // 13 px: process names in sidebar and menu-bar rows
    static QFont sectionHeader(); // 11 px, semibold: sidebar header, section headers
    static QFont body();          // 13 px: the app's default font
};

// The family for fixed-width text: the system's fixed font when the font configuration declares it
// fixed-width (some families that look monospaced, such as "Noto Sans Mono", are not declared so, and a
// text layout then treats them as proportional); else the first declared one of a few common families;
// else the first declared family installed; else the system's fixed font all the same. Chosen once.
const QString& fixedPitchFamily();
// The choice itself, over the given installed families and declaration test (tests give their own).
QString pickFixedPitchFamily(const QString& systemFixed, const QStringList& installed,
                             const std::function<bool(const QString&)>& declaredFixed);
// The family is installed and declared fixed-width by the font configuration.
bool isDeclaredFixedPitch(const QString& family);

// The system font at `pixelSize` with `weight`, monospaced when asked.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);

} // namespace runyard::design
