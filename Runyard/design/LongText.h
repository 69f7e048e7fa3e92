#pragma once
// Text of any length drawn in time that does not grow with it. A saved command (or a name) may be as
// long as the system takes for one argument, 128 KiB and more, and laying all of it out to draw one
// line or a tooltip stalls the window for seconds: only a start that no window can show past is
// measured, and what is cut off ends in "…".
#include <QFontMetrics>
#include <QString>

namespace runyard::design {

// The most characters of one line that are measured: wider than any screen, in any font the app uses.
inline constexpr int longestMeasuredLine = 1000;

// `text` when it has at most `limit` characters, else its first `limit` (a surrogate pair is never
// split) followed by "…".
QString measuredLine(const QString& text, int limit = longestMeasuredLine);

// For a line elided in the middle: `text` when it has at most `limit` characters, else its first and last
// `limit` / 2 characters joined by "…".
QString measuredEnds(const QString& text, int limit = longestMeasuredLine);

// measuredLine(text) elided at the right to fit `width`.
QString elidedLine(const QFontMetrics& metrics, const QString& text, int width);

} // namespace runyard::design
