// Text helpers of the tool: widths as users see them, padding, trimming, and integers.
#include <optional>

#include <gtest/gtest.h>

#include "runyard-cli/console/TextUtilities.h"

namespace runyard::cli {
namespace {

TEST(TextUtilities, CharacterWidthsCountWhatUsersSee) {
    // Counts what is drawn, not code points: the three joined emoji are one character.
    EXPECT_EQ(characterCount("e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467 x"), 4u);
    EXPECT_EQ(padRight("\u00E9t\u00E9", 5), "\u00E9t\u00E9  ");
    // padRight never shortens, while padOrCut below forces the exact width.
    EXPECT_EQ(padRight("toolong", 3), "toolong");
    EXPECT_EQ(padOrCut("toolong", 3), "too");
    EXPECT_EQ(firstCharacters("a\U0001F680bc", 2), "a\U0001F680");
    EXPECT_EQ(trimBlanks("\u00A0\t x \n"), "x \n");
    // Unlike trimBlanks, this also removes line breaks, among them U+2028 and the pair \r\n.
    EXPECT_EQ(trimBlanksAndLineBreaks("\u2028 x \r\n"), "x");
}

TEST(TextUtilities, DecimalIntegers) {
    EXPECT_EQ(parseDecimalInteger("-3"), -3);
    EXPECT_EQ(parseDecimalInteger("+7"), 7);
    EXPECT_EQ(parseDecimalInteger("abc"), std::nullopt);
    // No second sign and no leading space: the whole text must be the number.
    EXPECT_EQ(parseDecimalInteger("+-1"), std::nullopt);
    EXPECT_EQ(parseDecimalInteger(" 1"), std::nullopt);
}

} // namespace
} // namespace runyard::cli
