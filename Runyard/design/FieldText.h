#pragma once
// How typed text is trimmed and when it counts as empty, for every field of the palette and the editor.
#include <QString>

namespace runyard::design {

// A tab or a Unicode space separator (category Zs: space, no-break space, em space, ...). Line feeds,
// carriage returns and the other line breaks are not.
bool isHorizontalSpace(QChar c);

// The text without horizontal spaces at either end; line breaks stay.
QString trimHorizontalSpace(const QString& text);

// True when the text holds nothing but spaces, separators and line breaks (or nothing at all).
bool isBlank(const QString& text);

} // namespace runyard::design
