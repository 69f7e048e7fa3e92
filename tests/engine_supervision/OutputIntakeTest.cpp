// Output as it arrives: split into lines at every kind of line break, and decoded as UTF-8 across reads.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Runyard/engine/supervision/OutputIntake.h"

namespace runyard {
namespace {

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> lines;
    forEachOutputLine(text, [&](std::string_view piece) { lines.emplace_back(piece); });
    return lines;
}

TEST(OutputIntake, SplitsChunksIntoLines) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(split("a\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(split("\nb"), Lines{"b"});
    EXPECT_EQ(split("a\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split("\n"), Lines{});
    EXPECT_EQ(split("a\r\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split("a\r\n"), (Lines{"a", ""}));
    EXPECT_EQ(split("\r60%\r"), Lines{"60%"});
    EXPECT_EQ(split("a\xE2\x80\xA8"
                    "b\xC2\x85"
                    "c"),
              (Lines{"a", "b", "c"}));
    EXPECT_EQ(split(std::string_view("a\0b", 3)), Lines{std::string("a\0b", 3)});
}

TEST(OutputIntake, CarriesACharacterSplitBetweenReadsAndReplacesInvalidBytes) {
    Utf8StreamDecoder decoder;
    // "é" (C3 A9) and "€" (E2 82 AC) cut in the middle.
    EXPECT_EQ(decoder.decode("caf\xC3"), "caf");
    EXPECT_EQ(decoder.decode("\xA9 \xE2"), "\xC3\xA9 ");
    EXPECT_EQ(decoder.decode("\x82"), "");
    EXPECT_EQ(decoder.decode("\xAC!"), "\xE2\x82\xAC!");
    // Invalid bytes become U+FFFD and the rest of the read is kept.
    EXPECT_EQ(decoder.decode("a\xFF"
                             "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A carried lead byte that the next read does not continue.
    EXPECT_EQ(decoder.decode("x\xC3"), "x");
    EXPECT_EQ(decoder.decode("y"), "\xEF\xBF\xBDy");
    // An invalid byte or a broken sequence at the very end of a read is replaced at once, not carried.
    EXPECT_EQ(decoder.decode("z\xFF"), "z\xEF\xBF\xBD");
    EXPECT_FALSE(decoder.hasCarry());
    EXPECT_EQ(decoder.decode("\xE2\x28"), "\xEF\xBF\xBD(");
    EXPECT_FALSE(decoder.hasCarry());
    // An incomplete character at the end of the stream.
    EXPECT_EQ(decoder.decode("\xF0\x9F"), "");
    EXPECT_EQ(decoder.finish(), "\xEF\xBF\xBD");
    EXPECT_FALSE(decoder.hasCarry());
}

} // namespace
} // namespace runyard
