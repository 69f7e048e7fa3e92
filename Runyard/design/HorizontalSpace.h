#pragma once
// Trimming of typed text in the windows: the fields of the palette and the editor, and the command text
// whose type picks its icon.
#include <QString>

namespace runyard::design {

// The text without horizontal spaces (tabs and space separators) at either end; line breaks stay.
QString trimHorizontalSpace(const QString& text);

} // namespace runyard::design
