#pragma once
// Tooltips of any length stay readable: the text is broken into lines of about 400 pixels (at word
// boundaries, or anywhere in a word longer than a line) and always shown as plain text. A text longer
// than a tooltip can show is cut, and ends in "…".
#include <QString>

namespace runyard::design {

inline constexpr int tooltipWidth = 400;
// The most characters of a text and the most lines a tooltip shows.
inline constexpr int longestTooltipText = 2000;
inline constexpr int longestTooltipLines = 40;

// The tooltip for `plain`: the text itself when it is one plain line that fits, else its lines at
// most `width` pixels wide in the tooltip font, as markup that shows the text exactly (no tags or
// entities of its own take effect). Empty for empty text. Only its first longestTooltipText characters
// and longestTooltipLines lines are shown.
QString wrappedTooltip(const QString& plain, int width = tooltipWidth);

} // namespace runyard::design
