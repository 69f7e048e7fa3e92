// A line written in pieces stays one line wherever the reads cut it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Runyard/engine/supervision/PendingLines.h"

namespace runyard {
namespace {

using namespace std::chrono_literals;
using Clock = PendingLines::Clock;

TEST(PendingLines, LineInPiecesStaysWholeWhileMoreKeepsComing) {
    PendingLines pending(50ms, 1024);
    const Clock::time_point start{};
    // Each piece arrives within the wait of the one before, but the line as a whole takes far longer.
    std::string handedOver;
    Clock::time_point now = start;
    for (const char* piece : {"0000000000", "1111111111", "2222222222", "3333333333"}) {
        handedOver += pending.add(piece);
        pending.readyAt(now);
        now += 40ms;
        handedOver += pending.takeIfWaitedUntil(now);
    }
    EXPECT_EQ(handedOver, "");
    EXPECT_EQ(pending.add("\nnext"), "0000000000111111111122222222223333333333\n");
    pending.readyAt(now);
    EXPECT_EQ(pending.takeAll(), "next");
    EXPECT_TRUE(pending.empty());
}

TEST(PendingLines, WaitCountsFromWhenTheReaderIsReadyNotFromTheRead) {
    PendingLines pending(50ms, 1024);
    const Clock::time_point readAt{};
    EXPECT_EQ(pending.add("done\npart"), "done\n");
    // Handing "done" over waited a long time for the main thread; the rest of the line had no chance yet.
    pending.readyAt(readAt + 500ms);
    EXPECT_EQ(pending.takeIfWaitedUntil(readAt + 510ms), "");
    EXPECT_EQ(pending.add("ial\n"), "partial\n");
    EXPECT_FALSE(pending.deadline());
}

TEST(PendingLines, PromptWithoutALineBreakShowsAfterTheWait) {
    PendingLines pending(50ms, 1024);
    const Clock::time_point start{};
    EXPECT_EQ(pending.add("Password: "), "");
    pending.readyAt(start);
    EXPECT_EQ(pending.deadline(), start + 50ms);
    EXPECT_EQ(pending.takeIfWaitedUntil(start + 49ms), "");
    EXPECT_EQ(pending.takeIfWaitedUntil(start + 50ms), "Password: ");
    EXPECT_FALSE(pending.deadline());
}

TEST(PendingLines, EndlessLineIsHandedOverInBoundedPieces) {
    PendingLines pending(50ms, 8);
    EXPECT_EQ(pending.add("abc"), "");
    EXPECT_EQ(pending.add("defghij"), "abcdefghij");
    EXPECT_EQ(pending.add("x\nyyyyyyyyy"), "x\nyyyyyyyyy");
    EXPECT_TRUE(pending.empty());
    // Any line terminator ends a line: carriage return, and U+2028 split across two reads.
    EXPECT_EQ(pending.add("60%\r7"), "60%\r");
    EXPECT_EQ(pending.add("0%\xE2\x80"), "");
    EXPECT_EQ(pending.add("\xA8"), "70%\xE2\x80\xA8");
}

} // namespace
} // namespace runyard
