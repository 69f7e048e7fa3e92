/*
 * Turns the output font settings into a regular and a bold font plus a text describing them, and
 * remembers the latest result for repeated calls with the same settings.
 */
#include "Runyard/detail/output/OutputFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <cmath>

#include "Runyard/design/Fonts.h"
#include "Runyard/design/OutputFont.h"
#include "Runyard/engine/settings/SettingsStore.h"

namespace runyard {

namespace {

// Rounds to whole pixels after clamping; a clamped size of 12.5 becomes 13.
int pixelSizeFor(double size) { return int(std::lround(design::clampedOutputFontSize(size))); }

} // namespace

OutputFont OutputFont::fromSettings(const SettingsStore& settings) {
    return resolve(settings.outputFontFamily(), settings.outputFontSize());
}

OutputFont OutputFont::resolve(const QString& family, double size) {
    // One lookup per distinct setting: the font database is not free to ask on every synchronisation.
    static QString lastFamily;
    static double lastSize = -1;
    static OutputFont last;
    // Only the last pair is kept, and an empty description means nothing has been resolved yet.
    if (family == lastFamily && size == lastSize && !last.description.isEmpty()) return last;

    const int pixels = pixelSizeFor(size);
    OutputFont font;
    font.regular = design::outputFont(family, size);
    font.regular.setWeight(QFont::Normal);
    font.bold = QFont(design::fixedPitchFamily());
    font.bold.setPixelSize(pixels);
    font.bold.setWeight(QFont::Bold);
    // QFontInfo reports the family actually matched, which can differ from the one requested.
    font.description = QFontInfo(font.regular).family() + QStringLiteral("/") + QString::number(pixels);
    lastFamily = family;
    lastSize = size;
    last = font;
    return font;
}

} // namespace runyard
