#pragma once
// The font of output text (the output view and the settings preview) and the families offered for it.
#include <QFont>
#include <QString>
#include <QStringList>

namespace runyard {
class SettingsStore;
}

namespace runyard::design {

inline constexpr double minimumOutputFontSize = 1;
inline constexpr double maximumOutputFontSize = 72;

// A stored size as readers use it: 12 for 0 or a value that is not a number, else within 1–72.
double clampedOutputFontSize(double size);

// The family at the size in pixels (clamped); when no font of that family is installed, the family for
// fixed-width text (fixedPitchFamily) at that size and regular weight (a QFont of a missing family
// would fall back to a proportional one). Reads the settings at every call.
QFont outputFont(const QString& family, double pixelSize);
QFont outputFont(const SettingsStore& settings);

// The family is installed (a QFont of it would not fall back).
bool isFontFamilyInstalled(const QString& family);

// The installed families offered for output text, sorted: those named "SF Mono", "Menlo", "Monaco",
// "Courier New" or "Courier", and every family for Latin text whose 12-point "W" and "i" have the same
// advance (within 0.01). Computed once per process, on first use (GUI thread).
const QStringList& monospaceFontFamilies();
// The same list computed afresh (benchmarks).
QStringList computeMonospaceFontFamilies();

} // namespace runyard::design
