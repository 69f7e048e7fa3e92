#pragma once
// When typed text counts as empty, for every field of the editor. Trimming is design::trimHorizontalSpace.
#include <QString>

namespace runyard::design {

// True when the text holds nothing but spaces, separators and line breaks (or nothing at all).
bool isBlank(const QString& text);

} // namespace runyard::design
