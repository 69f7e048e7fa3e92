/*
 * Chooses font families from what the system has installed and builds the app's fonts from them.
 * systemFont takes the general or the fixed-pitch family, each settled on first use and kept until
 * the program ends, and the Font members keep their finished fonts the same way. Fonts installed
 * later are therefore not noticed, and the first call needs an existing QGuiApplication, as the
 * font database does.
 */
#include "Runyard/design/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace runyard::design {
namespace {

// A family that really exists, so that a font never silently falls back to something unexpected.
QString existingFamily(QFontDatabase::SystemFont kind, const QStringList& preferred) {
    const QStringList installed = QFontDatabase::families();
    const QString system = QFontDatabase::systemFont(kind).family();
    if (installed.contains(system)) return system;
    for (const auto& family : preferred)
        if (installed.contains(family)) return family;
    // None of the preferred families is installed either: QFontInfo tells which family font
    // matching really resolves the system font to.
    return QFontInfo(QFontDatabase::systemFont(kind)).family();
}

const QString& generalFamily() {
    static const QString family = existingFamily(
        QFontDatabase::GeneralFont, {QStringLiteral("Inter"), QStringLiteral("Cantarell"),
                                     QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    return family;
}

} // namespace

bool isDeclaredFixedPitch(const QString& family) {
    return !family.isEmpty() && QFontDatabase::families().contains(family) && QFontDatabase::isFixedPitch(family);
}

QString pickFixedPitchFamily(const QString& systemFixed, const QStringList& installed,
                             const std::function<bool(const QString&)>& declaredFixed) {
    // Being installed is not enough: with "Noto Sans Mono" as the system font but not declared
    // fixed, an installed and declared "DejaVu Sans Mono" is taken instead.
    if (installed.contains(systemFixed) && declaredFixed(systemFixed)) return systemFixed;
    static const QStringList preferred = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                                          QStringLiteral("Noto Mono"), QStringLiteral("Ubuntu Mono"),
                                          QStringLiteral("Cousine")};
    for (const QString& family : preferred)
        if (installed.contains(family) && declaredFixed(family)) return family;
    for (const QString& family : installed)
        if (declaredFixed(family)) return family;
    // No family passed the test; the caller still gets a name, which font matching may replace.
    return systemFixed;
}

const QString& fixedPitchFamily() {
    static const QString family =
        pickFixedPitchFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), QFontDatabase::families(),
                             [](const QString& name) { return QFontDatabase::isFixedPitch(name); });
    return family;
}

QFont systemFont(int pixelSize, QFont::Weight weight, bool monospaced) {
    QFont font(monospaced ? fixedPitchFamily() : generalFamily());
    if (monospaced) {
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    // Qt refuses a pixel size of zero or less and would leave the size unset, so 1 is the floor.
    font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    font.setWeight(weight);
    return font;
}

QFont Font::commandText() {
    static const QFont font = systemFont(12, QFont::Normal, true);
    return font;
}

QFont Font::rowTitle() {
    static const QFont font = systemFont(13);
    return font;
}

QFont Font::sectionHeader() {
    static const QFont font = systemFont(11, QFont::DemiBold);
    return font;
}

QFont Font::body() {
    static const QFont font = systemFont(13);
    return font;
}

} // namespace runyard::design
