/*
 * Settles the font of the output from a wanted family and size, and lists the families to choose
 * from. A family that is not installed gives way to fixedPitchFamily, and the size is clamped,
 * then rounded to whole pixels. The list is built once by measuring installed fonts, so families
 * added later do not appear in it.
 */
#include "Runyard/design/OutputFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "Runyard/design/Fonts.h"
#include "Runyard/engine/settings/SettingsStore.h"

namespace runyard::design {

double clampedOutputFontSize(double size) {
    // Zero, infinity and NaN give 12 rather than a limit; a negative size is clamped like the
    // rest.
    if (!std::isfinite(size) || size == 0) return 12;
    return std::clamp(size, minimumOutputFontSize, maximumOutputFontSize);
}

bool isFontFamilyInstalled(const QString& family) {
    // families() also lists the font configuration's aliases ("Monospace"), which hasFamily() denies.
    return !family.isEmpty() &&
           (QFontDatabase::hasFamily(family) || QFontDatabase::families().contains(family, Qt::CaseInsensitive));
}

QFont outputFont(const QString& family, double pixelSize) {
    const double size = clampedOutputFontSize(pixelSize);
    QFont font;
    if (isFontFamilyInstalled(family)) {
        font = QFont(family);
    } else {
        font = QFont(fixedPitchFamily());
    }
    font.setPixelSize(int(std::lround(size)));
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return font;
}

QFont outputFont(const SettingsStore& settings) {
    return outputFont(settings.outputFontFamily(), settings.outputFontSize());
}

QStringList computeMonospaceFontFamilies() {
    static const QStringList named = {"SF Mono", "Menlo", "Monaco", "Courier New", "Courier"};
    QStringList result;
    for (const QString& family : QFontDatabase::families()) {
        if (named.contains(family)) {
            result << family;
            continue;
        }
        // Measuring loads the font; families without Latin glyphs never qualify, so they are not loaded.
        if (!QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin)) continue;
        QFont font(family);
        font.setPointSizeF(12);
        QFontMetricsF metrics(font);
        // Equal widths for a wide and a narrow letter stand for a fixed pitch; the tolerance
        // absorbs rounding in the fractional metrics.
        if (std::abs(metrics.horizontalAdvance(QChar(u'W')) - metrics.horizontalAdvance(QChar(u'i'))) < 0.01)
            result << family;
    }
    std::sort(result.begin(), result.end());
    // unique drops only neighbouring duplicates, so the sort has to come first.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

const QStringList& monospaceFontFamilies() {
    static const QStringList families = computeMonospaceFontFamilies();
    return families;
}

} // namespace runyard::design
