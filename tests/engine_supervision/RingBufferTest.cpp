/*
 * Checks a buffer that is bounded by a number of elements and, optionally, by a sum of bytes, and
 * that drops its oldest elements to make room. Most tests append past a bound and then read the
 * contents back through the iterators, which must give arrival order wherever the elements lie in
 * storage. The byte tests use an element that states its own size, which the buffer learns through
 * a free function. Emptying, copying ranges and refusing bad arguments are covered too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runyard/engine/supervision/RingBuffer.h"

namespace runyard {
namespace {

// Reading through begin() and end() means that each comparison also checks the order of iteration.
std::vector<std::string> contents(const RingBuffer<std::string>& buffer) {
    return std::vector<std::string>(buffer.begin(), buffer.end());
}

TEST(RingBuffer, OverwritesTheOldestOnceFullAndIteratesOldestFirst) {
    RingBuffer<std::string> buffer(3);
    for (auto s : {"a", "b", "c"})
        buffer.append(s);
    EXPECT_EQ(contents(buffer), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(buffer.headIndex(), 0);
    buffer.append("d");
    EXPECT_EQ(contents(buffer), (std::vector<std::string>{"b", "c", "d"}));
    // "d" took the slot of "a", so the oldest element is now "b" in slot 1. Two more appends
    // overwrite slots 1 and 2 and bring the head round to 0.
    EXPECT_EQ(buffer.headIndex(), 1);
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
    // The buffer has wrapped by now and its head is not at the first slot. Emptying it must undo
    // that too, or the refill would come out in the wrong order.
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
    // The end of a range is exclusive and positions count from the oldest element. Five appends
    // leave "c", "d", "e", so the range from 1 to 3 gives the last two.
    EXPECT_EQ(buffer.toArray(buffer.count() - 2, buffer.count()), (std::vector<std::string>{"d", "e"}));
    EXPECT_TRUE(buffer.toArray(1, 1).empty());
    // An empty range is allowed, but one that starts after its end throws, and so does a capacity
    // of 0.
    EXPECT_THROW(buffer.toArray(2, 1), std::out_of_range);
    EXPECT_THROW(RingBuffer<int>(0), std::invalid_argument);
}

// An element that counts for as many bytes as it says.
struct Sized {
    std::string name;
    size_t bytes = 0;
};
// The buffer finds this function through the namespace of its argument, so it has to stay in the
// same namespace as Sized.
size_t ringBufferElementBytes(const Sized& element) {
    return element.bytes;
}
std::vector<std::string> names(const RingBuffer<Sized>& buffer) {
    std::vector<std::string> result;
    for (const Sized& element : buffer)
        result.push_back(element.name);
    return result;
}

TEST(RingBuffer, ByteBoundDropsTheOldestFirstAndAlwaysKeepsTheNewest) {
    RingBuffer<Sized> buffer(10, 10);
    // The third append would make 4 + 4 + 4 = 12 bytes against a bound of 10, so "a" goes and 8
    // remain.
    for (auto [name, bytes] : {std::pair{"a", 4}, {"b", 4}, {"c", 4}})
        buffer.append({name, size_t(bytes)});
    EXPECT_EQ(names(buffer), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(buffer.bytes(), 8u);
    // Both older elements must go: without "b" the sum is still 4 + 10 = 14. Exactly 10 is
    // allowed.
    buffer.append({"d", 10});
    EXPECT_EQ(names(buffer), std::vector<std::string>{"d"});
    // The newest element stays even when it breaks the bound alone, so the byte count can be above
    // the bound.
    buffer.append({"huge", 25}); // larger than the bound on its own
    EXPECT_EQ(names(buffer), std::vector<std::string>{"huge"});
    EXPECT_EQ(buffer.bytes(), 25u);
    buffer.removeAll();
    EXPECT_EQ(buffer.bytes(), 0u);
}

TEST(RingBuffer, SlotsFreedByTheByteBoundKeepArrivalOrderWhileFillingAndOnceFull) {
    // Room for four elements and six bytes: the first three fill the byte bound exactly while one
    // slot is still unused.
    RingBuffer<Sized> buffer(4, 6);
    for (auto [name, bytes] : {std::pair{"a", 2}, {"b", 2}, {"c", 2}})
        buffer.append({name, size_t(bytes)});
    // The sum of 9 falls to 7 without "a" and to 5 without "b", which is the first to fit.
    buffer.append({"d", 3}); // drops a and b; d takes a freed slot
    EXPECT_EQ(names(buffer), (std::vector<std::string>{"c", "d"}));
    buffer.append({"e", 1});
    buffer.append({"f", 0}); // the freed slots are used up: the buffer grows again
    EXPECT_EQ(names(buffer), (std::vector<std::string>{"c", "d", "e", "f"}));
    EXPECT_EQ(buffer.toArray(1, 3).back().name, "e");
    // An element of 0 bytes cannot exceed the byte bound, so here the count alone pushes out "c".
    // Its 2 bytes leave the sum, and 3 + 1 + 0 + 0 = 4 remain.
    buffer.append({"g", 0}); // full by count: overwrites the oldest
    EXPECT_EQ(names(buffer), (std::vector<std::string>{"d", "e", "f", "g"}));
    EXPECT_EQ(buffer.count(), 4);
    EXPECT_EQ(buffer.bytes(), 4u);
}

} // namespace
} // namespace runyard
