/*
 * Checks that a fixed-capacity buffer drops its oldest element once full. The contents helper
 * copies through the iterators, so comparisons see arrival order, while headIndex shows which slot
 * holds the oldest element.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runyard/engine/supervision/RingBuffer.h"

namespace runyard {
namespace {

std::vector<std::string> contents(const RingBuffer<std::string>& buffer) {
    return std::vector<std::string>(buffer.begin(), buffer.end());
}

TEST(RingBuffer, OverwritesTheOldestOnceFullAndIteratesOldestFirst) {
    RingBuffer<std::string> buffer(3);
    for (auto s : {"a", "b", "c"})
        buffer.append(s);
    EXPECT_EQ(contents(buffer), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(buffer.headIndex(), 0);
    // With capacity 3, the fourth append displaces "a", so the oldest element is now "b" and the
    // head moves from 0 to 1.
    buffer.append("d");
    EXPECT_EQ(contents(buffer), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(buffer.headIndex(), 1);
    // Two more appends move the head through 2 and back to 0, which shows the index wrapping at
    // the capacity.
    buffer.append("e");
    buffer.append("f");
    EXPECT_EQ(contents(buffer), (std::vector<std::string>{"d", "e", "f"}));
    EXPECT_EQ(buffer.headIndex(), 0);
    EXPECT_EQ(buffer.count(), 3);
    EXPECT_EQ(buffer[0], "d");
}

TEST(RingBuffer, CapacityOneHoldsOnlyTheNewest) {
    RingBuffer<std::string> buffer(1);
    buffer.append("x");
    buffer.append("y");
    EXPECT_EQ(contents(buffer), std::vector<std::string>{"y"});
}

TEST(RingBuffer, RemoveAllRefillsToTheSameCapacityBeforeOverwriting) {
    RingBuffer<std::string> buffer(2);
    for (auto s : {"a", "b", "c"})
        buffer.append(s);
    // Three appends into two slots have already moved the head, so the refill below would come out
    // misordered if clearing left old position state behind.
    buffer.removeAll();
    EXPECT_TRUE(buffer.isEmpty());
    buffer.append("x");
    EXPECT_EQ(contents(buffer), std::vector<std::string>{"x"});
    buffer.append("y");
    EXPECT_EQ(contents(buffer), (std::vector<std::string>{"x", "y"}));
    buffer.append("z");
    EXPECT_EQ(contents(buffer), (std::vector<std::string>{"y", "z"}));
}

TEST(RingBuffer, CopiesRangesOfAWrappedBufferInArrivalOrder) {
    RingBuffer<std::string> buffer(3);
    for (auto s : {"a", "b", "c", "d", "e"})
        buffer.append(s);
    // The range is half open: with c, d, e held, [1, 3) gives d and e.
    EXPECT_EQ(buffer.toArray(buffer.count() - 2, buffer.count()), (std::vector<std::string>{"d", "e"}));
    EXPECT_TRUE(buffer.toArray(1, 1).empty());
    EXPECT_THROW(buffer.toArray(2, 1), std::out_of_range);
    EXPECT_THROW(RingBuffer<int>(0), std::invalid_argument);
}

} // namespace
} // namespace runyard
