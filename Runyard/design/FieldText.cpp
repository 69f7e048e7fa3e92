/*
 * Tells blank text by scanning up to the first character that is neither space nor separator.
 */
#include "Runyard/design/FieldText.h"

namespace runyard::design {

bool isBlank(const QString& text) {
    for (QChar c : text)
        if (!c.isSpace() && c.category() != QChar::Separator_Line && c.category() != QChar::Separator_Paragraph)
            return false;
    return true;
}

} // namespace runyard::design
