// How the tool prints captured output and run summaries: uptimes, escape filtering.
#include <gtest/gtest.h>

#include "runyard-cli/console/InstanceSummaries.h"
#include "runyard-cli/console/LogText.h"

namespace runyard::cli {
namespace {

TEST(FormatUptime, Table) {
    const std::pair<double, const char*> cases[] = {
        {-5, "0s"},   {0, "0s"},    {59.9, "59s"},  {60, "1m"},     {119, "1m"},    {3599, "59m"},
        {3600, "1h"}, {3659, "1h"}, {3660, "1h1m"}, {4199, "1h9m"}, {86400, "24h"}, {90000, "25h"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatUptime(seconds), text) << seconds;
}

TEST(LogText, StripAnsiDropsEverySequence) {
    EXPECT_EQ(stripANSI("plain"), "plain");
    EXPECT_EQ(stripANSI("\x1b[31mred\x1b[0m"), "red");
    EXPECT_EQ(stripANSI("a\x1b]0;title\x07"
                        "b"),
              "ab");
    EXPECT_EQ(stripANSI("a\x1b]0;title\x1b\\b"), "ab");
    EXPECT_EQ(stripANSI("a\x1b]0;ti\x1bxb"), "axb"); // an ESC inside ends the command; x is kept
    EXPECT_EQ(stripANSI("a\x1b(Bb"), "aBb");         // ESC and the next character only
    EXPECT_EQ(stripANSI("end\x1b"), "end");
    EXPECT_EQ(stripANSI("end\x1b[12"), "end");
}

TEST(LogText, TerminalKeepsOnlyColour) {
    EXPECT_EQ(keepColourSequencesOnly("\x1b[1;31mred\x1b[0m"), "\x1b[1;31mred\x1b[0m");
    EXPECT_EQ(keepColourSequencesOnly("\x1b[38:2:1:2:3mrgb"), "\x1b[38:2:1:2:3mrgb");
    // Title, clipboard, cursor movement, screen clearing and private modes are dropped.
    EXPECT_EQ(keepColourSequencesOnly("\x1b]0;pwned\x07ok"), "ok");
    EXPECT_EQ(keepColourSequencesOnly("\x1b]52;c;aGk=\x1b\\ok"), "ok");
    EXPECT_EQ(keepColourSequencesOnly("\x1b[2J\x1b[H\x1b[?25lok"), "ok");
    EXPECT_EQ(keepColourSequencesOnly("\x1b[>4;1mok"), "ok");
    // Bare control characters (bell, backspace) and C1 controls too; tabs stay.
    EXPECT_EQ(keepColourSequencesOnly("a\x07\x08\tb\xc2\x9b"
                                      "c"),
              "a\tbc");
    EXPECT_EQ(keepColourSequencesOnly("café"), "café");
}

} // namespace
} // namespace runyard::cli
