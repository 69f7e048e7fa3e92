/*
 * Builds the shared palette and works out the colours shown for a process status. The named
 * colours are function-local statics, so the first caller builds one and later callers get a
 * reference to that same object. The search highlights are derived from a palette entry through
 * its accessor, so no start-up order between globals matters. Status colours are computed afresh
 * and returned by value.
 */
#include "Runyard/design/Colors.h"

#include "Runyard/engine/supervision/ProcessStatus.h"

namespace runyard::design {
namespace {

// Components as exact quotients of 8-bit values by 255.
QColor rgb255(int red, int green, int blue, qreal alpha = 1.0) {
    // The 255.0 divisor keeps the division in floating point: 48 gives about 0.188, where integer
    // division would give 0.
    QColor color = QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0));
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// The arguments are variadic so that an entry can also pass rgb255's optional fourth value, the
// alpha. Initialisation of the local static is thread-safe.
#define RUNYARD_COLOR(name, ...)                                                                        \
    const QColor& Color::name() {                                                                      \
        static const QColor value = rgb255(__VA_ARGS__);                                               \
        return value;                                                                                  \
    }

RUNYARD_COLOR(accentGreen, 48, 209, 88)
RUNYARD_COLOR(mutedGray, 152, 152, 157)
RUNYARD_COLOR(accentRed, 255, 69, 58)
RUNYARD_COLOR(accentBlue, 10, 132, 255)
RUNYARD_COLOR(terminalBackground, 34, 34, 34)
RUNYARD_COLOR(terminalText, 222, 222, 222)
RUNYARD_COLOR(accentFill, 0, 100, 224)
RUNYARD_COLOR(accentText, 90, 170, 255)
RUNYARD_COLOR(redText, 255, 130, 120)

// The fixed table of system colours (dark appearance).
RUNYARD_COLOR(systemRed, 255, 69, 58)
RUNYARD_COLOR(systemOrange, 255, 159, 10)
RUNYARD_COLOR(systemYellow, 255, 214, 10)
RUNYARD_COLOR(systemGreen, 48, 209, 88)
RUNYARD_COLOR(systemMint, 99, 230, 226)
RUNYARD_COLOR(systemTeal, 64, 200, 224)
RUNYARD_COLOR(systemCyan, 100, 210, 255)
RUNYARD_COLOR(systemBlue, 10, 132, 255)
RUNYARD_COLOR(systemIndigo, 94, 92, 230)
RUNYARD_COLOR(systemPurple, 191, 90, 242)
RUNYARD_COLOR(systemPink, 255, 55, 95)
RUNYARD_COLOR(systemBrown, 172, 142, 104)
RUNYARD_COLOR(systemGray, 142, 142, 147)

RUNYARD_COLOR(primaryText, 229, 229, 231)
RUNYARD_COLOR(secondaryText, 170, 170, 175)
RUNYARD_COLOR(tertiaryText, 146, 146, 150)
RUNYARD_COLOR(quaternaryText, 72, 72, 75)
RUNYARD_COLOR(selectedText, 255, 255, 255)
RUNYARD_COLOR(disabledText, 104, 104, 108)

RUNYARD_COLOR(windowBackground, 40, 40, 42)
RUNYARD_COLOR(controlBackground, 30, 30, 31)
RUNYARD_COLOR(buttonBackground, 58, 58, 60)
RUNYARD_COLOR(separator, 70, 70, 73)
RUNYARD_COLOR(selectedContentBackground, 0, 88, 208)
RUNYARD_COLOR(unemphasizedSelectedContentBackground, 70, 70, 73)

#undef RUNYARD_COLOR

const QColor& Color::searchHighlight() {
    // The base yellow is opaque, so multiplying its alpha of 1.0 by 0.3 gives exactly the wanted
    // alpha.
    static const QColor value = withOpacity(systemYellow(), 0.3);
    return value;
}

const QColor& Color::currentSearchHighlight() {
    static const QColor value = withOpacity(systemYellow(), 0.8);
    return value;
}

QColor statusColor(const ProcessStatus& status) {
    const auto c = status.color();
    QColor color = QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
    color.setAlphaF(float(c.opacity));
    return color;
}

// The three kinds handled here return opaque colours and ignore the opacity of the status; the
// other kinds keep it through statusColor.
QColor statusTextColor(const ProcessStatus& status) {
    switch (status.kind()) {
    case ProcessStatus::Kind::crashed: return Color::redText();
    case ProcessStatus::Kind::running: return rgb255(80, 215, 115);
    case ProcessStatus::Kind::stopped: return rgb255(174, 174, 178);
    default: return statusColor(status);
    }
}

// Scales the existing alpha instead of replacing it: a colour at 0.5 with opacity 0.5 ends at
// 0.25.
QColor withOpacity(const QColor& color, qreal opacity) {
    QColor result = color;
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

} // namespace runyard::design
