#include "Runyard/design/HorizontalSpace.h"

#include "shared/text/HorizontalSpace.h"

namespace runyard::design {

QString trimHorizontalSpace(const QString& text) {
    // Every space separator is in the Basic Multilingual Plane, so one UTF-16 unit is one candidate.
    auto isSpace = [](QChar c) { return text::isHorizontalSpace(c.unicode()); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text.at(begin)))
        ++begin;
    while (end > begin && isSpace(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size()) return text;
    return text.mid(begin, end - begin);
}

} // namespace runyard::design
