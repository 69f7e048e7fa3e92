#pragma once
// Line breaking for alert texts. Qt's word wrap breaks inside a word that does not fit ("ad-" / "hoc",
// "/tmp/verify-" / "G/c27/…"); alerts break only between words, and a path longer than a line is
// broken after one of its "/" so that each piece is a whole folder name.
#include <QString>

class QFontMetrics;

namespace runyard::ui {

// The least width of an alert, and the width its text is broken to.
inline constexpr int alertMinimumWidth = 400;
inline constexpr int alertTextWidth = 400;

// `text` with line breaks so that no line is wider than `width` in `metrics` where it can be helped:
// breaks go at spaces; a word wider than a line is broken after a "/" when it has one, else it stands
// alone on its line, whole. Existing line breaks are kept; nothing else is changed.
QString wrapAlertText(const QString& text, const QFontMetrics& metrics, int width);

} // namespace runyard::ui
