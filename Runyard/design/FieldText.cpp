#include "Runyard/design/FieldText.h"

namespace runyard::design {

bool isHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimHorizontalSpace(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size()) return text;
    return text.mid(begin, end - begin);
}

bool isBlank(const QString& text) {
    for (QChar c : text)
        if (!c.isSpace() && c.category() != QChar::Separator_Line && c.category() != QChar::Separator_Paragraph)
            return false;
    return true;
}

} // namespace runyard::design
