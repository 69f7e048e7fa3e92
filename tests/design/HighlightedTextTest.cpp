// HighlightedText: where the highlight lies, that it is drawn blue and bold, and that user text
// stays plain text.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <cmath>

#include "PixelSupport.h"
#include "Runyard/design/Colors.h"
#include "Runyard/design/widgets/HighlightedText.h"

using namespace runyard::design;
using namespace runyard::testing;

// Each row pairs a text and a highlight with the start and length expected from highlightRange,
// counted in UTF-16 units of the original text, or nullopt where nothing matches.
TEST(HighlightedText, FindsTheFirstCaseInsensitiveOccurrenceInTheTextItself) {
    struct Case {
        QString text, highlight;
        std::optional<TextRange> expected;
    };
    // "Django " takes 7 units, so "server" starts at 7 and is 6 long. "İ" lowercases to two units,
    // so a search in a lowered copy would report 10 for "İstanbul Server" instead of 9, and 7 for
    // "İİİ web" instead of 4.
    const Case cases[] = {
        {"Django Server", "server", TextRange{7, 6}},
        {"banana", "a", TextRange{1, 1}},
        {"banana", "", std::nullopt},
        {"banana", "x", std::nullopt},
        {"", "a", std::nullopt},
        {"ab", "abc", std::nullopt},
        // Letters whose lower case is longer must not shift the cut: the match is in the original.
        {QString::fromUtf8("İstanbul Server"), "server", TextRange{9, 6}},
        {QString::fromUtf8("İİİ web"), "WEB", TextRange{4, 3}},
        {QString::fromUtf8("Straße"), QString::fromUtf8("STRASSE"), std::nullopt},
        {QString::fromUtf8("café ☕ bar"), QString::fromUtf8("É ☕"), TextRange{3, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(highlightRange(c.text, c.highlight), c.expected)
            << c.text.toStdString() << " / " << c.highlight.toStdString();
        // Cutting the text with the returned range must give the highlight again apart from case,
        // which also checks the numbers in the table.
        if (auto range = highlightRange(c.text, c.highlight)) {
            EXPECT_EQ(c.text.mid(range->start, range->length).toLower(), c.highlight.toLower());
        }
    }
}

TEST(HighlightedText, DrawsTheMatchInTheAccentTextColourAndTheRestInTheTextColour) {
    const QColor background(30, 30, 31);
    HighlightedText label(QStringLiteral("Django Server"), QStringLiteral("server"));
    label.setTextColor(Qt::white);
    const QImage image = grabOver(label, background);
    // The part before the match is drawn from x = 0 in the label's own font, so the advance of
    // "Django " is the column where the match begins.
    const int splitX = QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("Django "));
    // Looks only at columns from `from` up to but not including `to`; the tolerance of 40 per
    // channel accepts pixels softened by antialiasing.
    auto hasColour = [&](int from, int to, const QColor& color) {
        return contains(image.copy(from, 0, to - from, image.height()), color, 40);
    };
    EXPECT_TRUE(hasColour(0, splitX, Qt::white));
    EXPECT_FALSE(hasColour(0, splitX, Color::accentText()));
    EXPECT_TRUE(hasColour(splitX, image.width(), Color::accentText()));
    EXPECT_FALSE(hasColour(splitX, image.width(), Qt::white));

    // No occurrence: everything plain.
    label.setHighlight(QStringLiteral("nothing"));
    // The same label can be grabbed again because grabOver takes it out of its temporary host
    // before that host is destroyed.
    EXPECT_FALSE(contains(grabOver(label, background), Color::accentText(), 40));
}

TEST(HighlightedText, UserMarkupAndLineBreaksShowLiterally) {
    const QString markup = QStringLiteral("<b>bold</b> &amp; <i>x</i>");
    HighlightedText label(markup, QString());
    const QFontMetrics metrics(label.font());
    // As wide as the literal characters; rich text would have dropped the tags.
    EXPECT_EQ(label.sizeHint().width(), int(std::ceil(QFontMetricsF(label.font()).horizontalAdvance(markup))));
    EXPECT_EQ(label.accessibleName(), markup);
    // A line break keeps the label on one line.
    HighlightedText twoLines(QStringLiteral("first\nsecond"), QStringLiteral("second"));
    // Both labels use the same default font, so a second line would show up as a greater height.
    EXPECT_EQ(twoLines.sizeHint().height(), label.sizeHint().height());
    // The image is only 20 pixels high, and the match lies after the line break, so accent pixels
    // here mean that "second" was drawn on the first line.
    const QImage image = paintInto(400, [&](QPainter& p) {
        HighlightedText::paint(&p, QRect(0, 0, 400, 20), QStringLiteral("first\nsecond"), QStringLiteral("SECOND"),
                               label.font(), Qt::white);
    }, 20);
    EXPECT_TRUE(contains(image, Color::accentText(), 40));
}

TEST(HighlightedText, LongTextIsElidedWithinItsRectangle) {
    const QString longText = QString(10000, QChar(u'x')) + QStringLiteral("needle");
    const QImage image = paintInto(200, [&](QPainter& p) {
        HighlightedText::paint(&p, QRect(10, 0, 100, 20), longText, QStringLiteral("needle"), QFont(), Qt::white);
    }, 20);
    // The rectangle covers columns 10 to 109. The image starts out transparent, so any alpha to
    // the left or right of it is text that spilled over.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 10; ++x) EXPECT_EQ(image.pixelColor(x, y).alpha(), 0);
        for (int x = 110; x < 200; ++x) EXPECT_EQ(image.pixelColor(x, y).alpha(), 0);
    }
    // Without this, a paint call that drew nothing would pass the other checks.
    EXPECT_GT(countOpaque(image), 0);
    // The match falls past the end: nothing of it is drawn.
    EXPECT_FALSE(contains(image, Color::accentText(), 40));
}
