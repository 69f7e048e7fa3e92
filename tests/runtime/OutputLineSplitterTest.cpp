/*
 * Feeds text in chunks of various shapes to a splitter and checks the lines that come out of each
 * feed, plus the carry, the unfinished rest that waits for the next one. A splitter has state
 * between feeds: the carry, and whether the last byte was a carriage return whose line feed may
 * still come. Line ends, UTF-8 repair and the length cap are therefore tested both within a chunk
 * and across chunk borders. Finishing hands over the carry as a last line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/runtime/OutputLineSplitter.h"

using runyard::OutputLineSplitter;

namespace {

// Entry i of linesPerChunk belongs to chunk i, so both lists need the same length; a chunk that
// completes no line gets an empty entry. The carry is the one left after the last chunk.
struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::vector<std::string>> linesPerChunk;
    std::string carry;
};

// U+FFFD in UTF-8, put in place of ill-formed input.
const std::string fffd = "\xEF\xBF\xBD";

} // namespace

TEST(OutputLineSplitter, SplitsOnLineFeedCarriageReturnAndBothAcrossChunks) {
    // A carriage return ends its line at once, and a line feed directly after it is swallowed,
    // even in a later chunk. So "\r\r\n" gives two empty lines, not three, while "\n\r" also gives
    // two. The strings with a NUL state their length, since a plain literal would end there.
    const std::vector<SplitCase> cases = {
        {"lf", {"a\nb\n"}, {{"a", "b"}}, ""},
        {"crlf keeps rest", {"a\r\nb"}, {{"a"}}, "b"},
        {"crlf across chunks", {"a\r", "\nb\n"}, {{"a"}, {"b"}}, ""},
        {"empty chunk keeps cr", {"a\r", "", "\n"}, {{"a"}, {}, {}}, ""},
        {"lf lf", {"\n\n"}, {{"", ""}}, ""},
        {"lf cr", {"\n\r"}, {{"", ""}}, ""},
        {"cr cr lf", {"\r\r\n"}, {{"", ""}}, ""},
        {"a crlf lf", {"a\r\n\n"}, {{"a", ""}}, ""},
        {"no terminator", {"abc", "def"}, {{}, {}}, "abcdef"},
        {"text after cr is a new line", {"a\rb\r\n"}, {{"a", "b"}}, ""},
        {"lf after text after cr ends it", {"a\r", "b", "\n"}, {{"a"}, {}, {"b"}}, ""},
        {"utf8 split across chunks", {"\xC3", "\xA9\n"}, {{}, {"\xC3\xA9"}}, ""},
        {"invalid byte replaced", {"f\xFFo\n"}, {{"f" + fffd + "o"}}, ""},
        {"nul stays", {std::string("a\0b\n", 4)}, {{std::string("a\0b", 3)}}, ""},
        {"escapes and tabs stay", {"\x1b[31mred\t \x0c\n"}, {{"\x1b[31mred\t \x0c"}}, ""},
        // One replacement per maximal ill-formed subpart.
        {"truncated sequence", {"\xF0\x9F\x98\n"}, {{fffd}}, ""},
        {"lead without continuation", {"\xE0\x80x\n"}, {{fffd + fffd + "x"}}, ""},
        {"surrogate", {"\xED\xA0\x80\n"}, {{fffd + fffd + fffd}}, ""},
        {"overlong", {"\xC0\xAF\n"}, {{fffd + fffd}}, ""},
        {"four bytes", {"\xF0\x9F\x98\x80\n"}, {{"\xF0\x9F\x98\x80"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so that no carry or pending carriage return leaks into the next.
        OutputLineSplitter splitter;
        for (size_t i = 0; i < c.chunks.size(); ++i)
            EXPECT_EQ(splitter.feed(c.chunks[i]), c.linesPerChunk[i]) << "chunk " << i;
        EXPECT_EQ(std::string(splitter.carry().begin(), splitter.carry().end()), c.carry);
    }
}

TEST(OutputLineSplitter, FeedingByteByByteGivesTheSameLines) {
    const std::string text = "one\r\ntwo\rthree\n\n\xC3\xA9t\xC3\xA9\r\r\nlast";
    OutputLineSplitter whole, bytes;
    std::vector<std::string> expected = whole.feed(text), got;
    // Single bytes put each "\r\n" pair and each two-byte character across two feeds.
    for (char c : text)
        for (auto& line : bytes.feed(std::string_view(&c, 1)))
            got.push_back(line);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three", "", "\xC3\xA9t\xC3\xA9", ""}));
    EXPECT_EQ(whole.finish(), "last");
    // The first call emptied the carry, so there is no line left, not even an empty one.
    EXPECT_EQ(whole.finish(), std::nullopt);
    EXPECT_TRUE(whole.carry().empty());
}

TEST(OutputLineSplitter, FinishDecodesTheUnfinishedLine) {
    OutputLineSplitter splitter;
    EXPECT_EQ(splitter.finish(), std::nullopt);
    splitter.feed(std::string("tail\xC3"));
    EXPECT_EQ(splitter.finish(), "tail" + fffd);
}

TEST(OutputLineSplitter, CutsALineWithoutTerminatorAtOneMebibyteOnACharacterBoundary) {
    const size_t cap = OutputLineSplitter::maxLineBytes;
    OutputLineSplitter splitter;
    // "é" (2 bytes) straddles the 1 MiB mark: the first piece stops before it.
    std::string text(cap - 1, 'a');
    text += "\xC3\xA9";
    text += std::string(cap / 2, 'b');
    std::vector<std::string> lines;
    // At 65536 bytes a chunk, the sixteenth ends exactly at the mark, between the two bytes of
    // "é".
    for (size_t at = 0; at < text.size(); at += 65536)
        for (auto& line : splitter.feed(std::string_view(text).substr(at, 65536)))
            lines.push_back(std::move(line));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(cap - 1, 'a'));
    EXPECT_LE(splitter.carry().size(), cap);
    // The whole "é" moved to the next piece: 2 + 524288 bytes wait.
    EXPECT_EQ(splitter.carry().size(), 2 + cap / 2);

    // Three more mebibytes in one chunk, then a terminator: pieces of at most 1 MiB, nothing lost.
    auto more = splitter.feed(std::string(3 * cap, 'c') + "\n");
    // The waiting 2 + cap / 2 bytes and 3 * cap new ones make three and a half caps and 2 bytes,
    // which need four pieces.
    ASSERT_EQ(more.size(), 4u);
    size_t total = 0;
    for (const auto& line : more) {
        EXPECT_LE(line.size(), cap);
        total += line.size();
    }
    EXPECT_EQ(total, 2 + cap / 2 + 3 * cap);
    EXPECT_EQ(more[0].substr(0, 2), "\xC3\xA9");
    EXPECT_TRUE(splitter.carry().empty());

    // A complete line longer than the cap within one chunk is cut the same way.
    auto big = splitter.feed(std::string(cap + 10, 'd') + "\r\n");
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[0].size(), cap);
    EXPECT_EQ(big[1], std::string(10, 'd'));
}

TEST(OutputLineSplitter, FeedEachHandsOverTheSameLines) {
    OutputLineSplitter a, b;
    const std::string text = "x\r\ny\xFFz\rw";
    std::vector<std::string> seen;
    b.feedEach(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
               [&](std::string_view line) { seen.emplace_back(line); });
    EXPECT_EQ(seen, a.feed(text));
    EXPECT_EQ(b.carry(), a.carry());
}

TEST(OutputLineSplitter, DecodesAndValidates) {
    EXPECT_TRUE(OutputLineSplitter::isValidUtf8("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    EXPECT_FALSE(OutputLineSplitter::isValidUtf8("\xF4\x90\x80\x80")); // above U+10FFFF
    // F4 cannot be followed by 90, so it is replaced alone, and so is each of the three stray
    // continuation bytes. Below, E2 82 is a valid start cut short and gets a single replacement.
    EXPECT_EQ(OutputLineSplitter::decodeUtf8("\xF4\x90\x80\x80"), fffd + fffd + fffd + fffd);
    EXPECT_EQ(OutputLineSplitter::decodeUtf8("ok\xE2\x82"), "ok" + fffd);
}
