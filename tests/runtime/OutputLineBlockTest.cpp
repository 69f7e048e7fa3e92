/*
 * Checks that a block packs its lines with nothing between them, so byte counts cover text alone,
 * and can be refilled after erasing or clearing.
 */
#include <gtest/gtest.h>

#include "shared/runtime/OutputLineBlock.h"

namespace runyard {
namespace {

TEST(OutputLineBlock, KeepsLinesBackToBackAndForgetsTheOldest) {
    OutputLineBlock block = OutputLineBlock::ofLine("first");
    block.add("");
    block.add("third line");
    ASSERT_EQ(block.lineCount(), 3u);
    EXPECT_EQ(block.line(0), "first");
    EXPECT_EQ(block.line(1), "");
    EXPECT_EQ(block.line(2), "third line");
    EXPECT_EQ(block.bytes(1, 3), 10u);
    EXPECT_EQ(block.bytes(2, 2), 0u);

    block.eraseFront(2);
    ASSERT_EQ(block.lineCount(), 1u);
    EXPECT_EQ(block.line(0), "third line");
    EXPECT_EQ(block.bytes(), 10u);
    block.eraseFront(5); // more than it holds: empty
    EXPECT_TRUE(block.empty());
    block.add("again");
    EXPECT_EQ(block.line(0), "again");
    block.clear();
    EXPECT_TRUE(block.empty());
}

} // namespace
} // namespace runyard
