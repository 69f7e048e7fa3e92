#pragma once
// Tooltips of any length stay readable: the text is broken into lines of about 400 pixels (at word
// boundaries, or anywhere in a word longer than a line) and always shown as plain text.
#include <QString>

namespace runyard::design {

inline constexpr int tooltipWidth = 400;

// The tooltip for `plain`: the text itself when it is one plain line that fits, else its lines at
// most `width` pixels wide in the tooltip font, as markup that shows the text exactly (no tags or
// entities of its own take effect). Empty for empty text.
QString wrappedTooltip(const QString& plain, int width = tooltipWidth);

} // namespace runyard::design
