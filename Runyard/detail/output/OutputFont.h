#pragma once
// The font of the output text: the stored family when the font database lists it, else the system's
// fixed-pitch font (a QFont of a missing family would silently fall back to a proportional one),
// at the stored size in pixels (12 when 0 or absent, else within 1–72).
#include <QFont>
#include <QString>

namespace runyard {

class SettingsStore;

struct OutputFont {
    QFont regular;
    QFont bold;          // the system fixed-pitch font in bold at the same size, whatever the family
    QString description; // changes whenever the effective family or size changes

    // Reads the settings now.
    static OutputFont fromSettings(const SettingsStore& settings);
    static OutputFont resolve(const QString& family, double size);
};

} // namespace runyard
