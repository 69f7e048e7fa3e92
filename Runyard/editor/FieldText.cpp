/*
 * Tells whether a field's text counts as blank: empty, or nothing but whitespace and Unicode line
 * or paragraph separators.
 */
#include "Runyard/editor/FieldText.h"

namespace runyard::editor {

bool isBlank(const QString& text) {
    for (QChar c : text)
        if (!c.isSpace() && c.category() != QChar::Separator_Line && c.category() != QChar::Separator_Paragraph)
            return false;
    return true;
}

} // namespace runyard::editor
