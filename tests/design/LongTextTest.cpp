// Long text is cut before it is measured: what is kept is the text's start (or its two ends), never
// half of a character, and the cut shows as "…".
#include <gtest/gtest.h>

#include "Runyard/design/LongText.h"

namespace runyard::design {
namespace {

TEST(LongText, ACutKeepsWholeCharactersAndShowsAnEllipsis) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x9A\x80"); // one character, two UTF-16 units
    const QChar ellipsis(0x2026);
    const struct {
        QString text;
        int limit;
        QString line, ends;
    } cases[] = {
        {"abcdef", 6, "abcdef", "abcdef"},
        {"abcdefg", 6, QString("abcdef") + ellipsis, QString("abc") + ellipsis + "efg"},
        {"ab" + emoji + "cd" + emoji, 3, QString("ab") + ellipsis, QString("a") + ellipsis + emoji},
        {"abcd" + emoji + "e", 4, QString("abcd") + ellipsis, QString("ab") + ellipsis + "e"},
        {emoji + "abcd", 2, emoji + ellipsis, QString(ellipsis) + "d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(measuredLine(c.text, c.limit), c.line) << c.text.toStdString();
        EXPECT_EQ(measuredEnds(c.text, c.limit), c.ends) << c.text.toStdString();
    }
}

} // namespace
} // namespace runyard::design
