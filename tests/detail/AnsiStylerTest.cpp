// The escape interpreter: colour tables, SGR codes, OSC removal, and agreement of the styled text with
// the plain text the escape rules leave.
#include <gtest/gtest.h>

#include "Runyard/detail/text/AnsiStyler.h"
#include "Runyard/engine/output/AnsiEscapes.h"

using namespace runyard;

namespace {

// Checks the interpreter that turns a line with escape sequences into plain text and styled runs.
// Some tests feed bare parameter lists to applyCodes and look at the resulting state, others pass
// whole lines to render. The last test holds ansi::plainText, render, plainLength and
// plainLengthUtf8 to one result, since a position or length taken from one of them would not fit
// the text of another if they differed.
const QString ESC = QStringLiteral("\x1b");
const QString BEL = QStringLiteral("\x07");

// Lets the tables spell control characters visibly. A hex escape in a C++ literal swallows every
// hex digit that follows, so "\x1b" written directly before a letter such as "b" would be misread.
QString esc(const QString& text) {
    QString result = text;
    return result.replace(QStringLiteral("<ESC>"), ESC).replace(QStringLiteral("<BEL>"), BEL);
}

// Starts from a default state, so the result shows the effect of this one parameter list, applied
// from left to right.
AnsiStyleState stateAfter(const QString& parameters) {
    AnsiStyleState state;
    AnsiStyler::applyCodes(parameters, state);
    return state;
}

} // namespace

TEST(AnsiStylerTest, ColourTablesAndThe256Palette) {
    EXPECT_EQ(AnsiStyler::standardColor(31), QColor::fromRgbF(0.8f, 0.2f, 0.2f));
    EXPECT_EQ(AnsiStyler::brightColor(94), QColor::fromRgbF(0.6f, 0.7f, 1.0f));
    struct Case {
        qint64 index;
        QColor color;
    };
    // Index 196 is 16 + 36 × 5, full red in the 6 × 6 × 6 colour cube that starts at 16. Greys
    // start at 232 with 8 and rise by 10: 244 gives 8 + 12 × 10 = 128. Anything above 255 gives
    // white, even the largest 64-bit index.
    const Case cases[] = {
        {1, QColor::fromRgbF(0.8f, 0, 0)},  {9, QColor(255, 0, 0)},  {196, QColor(255, 0, 0)},
        {16, QColor(0, 0, 0)},              {21, QColor(0, 0, 255)}, {232, QColor(8, 8, 8)},
        {244, QColor(128, 128, 128)},       {255, QColor(238, 238, 238)},
        {256, QColor(255, 255, 255)},       {300, QColor(255, 255, 255)},
        {std::numeric_limits<qint64>::max(), QColor(255, 255, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnsiStyler::color256(c.index), c.color) << c.index;
}

TEST(AnsiStylerTest, CodesUpdateTheStyle) {
    EXPECT_EQ(stateAfter(""), AnsiStyleState{});
    AnsiStyleState bold;
    bold.bold = true;
    // The empty parameter after the semicolon is skipped. Read as 0 it would reset the style and
    // lose the bold.
    EXPECT_EQ(stateAfter("1;"), bold);
    EXPECT_EQ(stateAfter("31;0;1"), bold);
    // 22 ends bold and dim together.
    EXPECT_EQ(stateAfter("1;2;22"), AnsiStyleState{});
    EXPECT_EQ(stateAfter("3;23"), AnsiStyleState{});
    EXPECT_EQ(stateAfter("4;9;24").strikethrough, true);
    EXPECT_EQ(stateAfter("4;9;24").underline, false);
    EXPECT_EQ(stateAfter("38;5;196").foreground, QColor(255, 0, 0));
    EXPECT_EQ(stateAfter("48;5;244").background, QColor(128, 128, 128));
    EXPECT_EQ(stateAfter("38;2;10;20;30").foreground, QColor(10, 20, 30));
    // Components beyond 255 are clamped rather than making an invalid colour.
    EXPECT_EQ(stateAfter("38;2;300;0;99999999999").foreground, QColor(255, 0, 255));
    // A true-colour sequence without its blue sets no colour; its "2" turns dim on.
    const AnsiStyleState partial = stateAfter("38;2;10;20");
    EXPECT_FALSE(partial.foreground.has_value());
    EXPECT_TRUE(partial.dim);
    // Numbers too large for 64 bits are dropped; unknown codes are ignored.
    EXPECT_EQ(stateAfter("99999999999999999999999;31").foreground, AnsiStyler::standardColor(31));
    EXPECT_EQ(stateAfter("5;7;8;53"), AnsiStyleState{});
    EXPECT_EQ(stateAfter("41;49").background, std::nullopt);
    // Bright backgrounds share the table of bright foregrounds, whose codes are 10 lower: 101
    // looks up 91.
    EXPECT_EQ(stateAfter("101").background, AnsiStyler::brightColor(91));
    EXPECT_EQ(stateAfter("31;39").foreground, std::nullopt);
}

TEST(AnsiStylerTest, RenderSplitsTheLineIntoStyledRuns) {
    // Run positions count characters of the plain text, so "red" starts at 0 although five
    // characters of escape sequence precede it in the raw line.
    const AnsiStyledLine line = AnsiStyler::render(esc("<ESC>[31mred<ESC>[0m rest"));
    EXPECT_EQ(line.plain, "red rest");
    ASSERT_EQ(line.runs.size(), 2u);
    EXPECT_EQ(line.runs[0].start, 0);
    EXPECT_EQ(line.runs[0].length, 3);
    EXPECT_EQ(line.runs[0].style.foreground, AnsiStyler::standardColor(31));
    EXPECT_EQ(line.runs[1].style, AnsiStyleState{});

    EXPECT_TRUE(AnsiStyler::render(QString()).runs.empty());
    // A style that is not ended runs to the end of the line.
    EXPECT_EQ(AnsiStyler::render(esc("<ESC>[1mbold")).runs.at(0).style.bold, true);
}

TEST(AnsiStylerTest, PlainTextOfEveryKindOfSequence) {
    struct Case {
        const char* raw;
        const char* plain;
    };
    // Style sequences are recognised strictly: "[1;m" is removed, but "[;m" and "[1;;2m" stay in
    // the text, because an empty parameter is accepted only at the end.
    const Case cases[] = {
        {"<ESC>[2Kerased", "<ESC>[2Kerased"},           // other sequences stay, ESC included
        {"<ESC>]0;title<BEL>text", "text"},             // OSC ended by BEL
        {"a<ESC>]8;;http://x<ESC>\\link<ESC>]8;;<ESC>\\b", "alinkb"}, // hyperlinks ended by ESC "\"
        {"before<ESC>]0;unterminated", "before"},       // an unterminated OSC takes the rest
        {"x<ESC>]0;t<ESC>[31my", "x<ESC>]0;ty"},       // an OSC ended by another ESC is not one
        {"<ESC>[;m<ESC>[1;;2m<ESC>[1;m.", "<ESC>[;m<ESC>[1;;2m."},
        {"<ESC>[38;5;300mwhite", "white"},
        {"<ESC>", "<ESC>"},
        {"<ESC>[", "<ESC>["},
        {"nul\x01" "ctl", "nul\x01" "ctl"},
        {"<ESC>[999999999999999999999999999m.", "."},
        {"<ESC>[32mcaf\xC3\xA9 \xF0\x9F\x9A\x80<ESC>[0m", "caf\xC3\xA9 \xF0\x9F\x9A\x80"},
        {"\xE2\x9C\x93<ESC>[1;32m<ESC>[12", "\xE2\x9C\x93<ESC>[12"},
    };
    for (const Case& c : cases) {
        const QString raw = esc(QString::fromUtf8(c.raw));
        const QString expected = esc(QString::fromUtf8(c.plain));
        EXPECT_EQ(ansi::plainText(raw), expected) << c.raw;
        EXPECT_EQ(AnsiStyler::render(raw).plain, expected) << c.raw;
        // Lengths count UTF-16 units, as QString does, so the rocket counts as 2.
        EXPECT_EQ(AnsiStyler::plainLength(raw), expected.size()) << c.raw;
        const QByteArray utf8 = raw.toUtf8();
        // The input is bytes but the result is still in UTF-16 units: "café 🚀" takes 10 bytes and
        // must give 7.
        EXPECT_EQ(AnsiStyler::plainLengthUtf8(utf8.constData(), size_t(utf8.size())), expected.size()) << c.raw;
    }
}
