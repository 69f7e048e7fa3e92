// The cached text of an entry: chunks, line offsets, trimming and snapshots; the link detector; the
// search state's operations.
#include <gtest/gtest.h>

#include "Runyard/engine/output/OutputLinkDetector.h"
#include "Runyard/detail/text/OutputTextEntry.h"
#include "Runyard/engine/output/OutputSearchState.h"

using namespace runyard;

namespace {

void fill(RingBuffer<OutputLine>& buffer, int from, int to, const std::string& prefix = "l") {
    for (int i = from; i < to; ++i) {
        OutputLine line;
        line.text = prefix + std::to_string(i);
        line.isError = i % 2;
        buffer.append(line);
    }
}

} // namespace

TEST(OutputTextEntryTest, OffsetsLinesAndTrimmingAcrossManyChunks) {
    RingBuffer<OutputLine> buffer(5000);
    fill(buffer, 0, 3000);
    OutputTextEntry entry;
    entry.replaceAll(buffer);
    EXPECT_EQ(entry.lineCount(), 3000);
    EXPECT_GT(entry.chunkCount(), 2u);
    EXPECT_EQ(entry.displayLine(2999), "l2999");
    EXPECT_TRUE(entry.isErrorLine(1));
    EXPECT_EQ(entry.lineStart(1), 3);       // "l0\n"
    EXPECT_EQ(entry.lineStart(10), 30); // "l0\n" .. "l9\n"
    for (qint64 line : {0, 9, 10, 1023, 1024, 2999})
        EXPECT_EQ(entry.lineAt(entry.lineStart(line)), line) << line;
    EXPECT_EQ(entry.lineAt(entry.lineStart(5) + 2), 5); // the line feed belongs to its line

    const QString whole = entry.displayedText();
    EXPECT_EQ(whole.size(), entry.textLength());
    EXPECT_EQ(entry.snapshot().displayedText(), whole);

    fill(buffer, 3000, 3500);
    entry.append(buffer, 3000);
    const qint64 removed = entry.trimFront(1500);
    EXPECT_EQ(removed, whole.indexOf("l1500"));
    EXPECT_EQ(entry.trimmedLength(), removed);
    EXPECT_EQ(entry.trimmedLines(), 1500);
    EXPECT_EQ(entry.displayLine(0), "l1500");
    EXPECT_EQ(entry.lineCount(), 2000);
    EXPECT_EQ(entry.lineStart(0), 0);
    EXPECT_EQ(entry.displayedText(), entry.snapshot().displayedText());
    EXPECT_TRUE(entry.displayedText().startsWith("l1500\nl1501"));
    EXPECT_TRUE(entry.displayedText().endsWith("l3498\nl3499"));
}

TEST(OutputTextEntryTest, SnapshotsKeepTheirTextWhileTheEntryChanges) {
    RingBuffer<OutputLine> buffer(100);
    fill(buffer, 0, 10);
    OutputTextEntry entry;
    entry.replaceAll(buffer);
    const OutputTextSnapshot snapshot = entry.snapshot();
    const QString before = snapshot.displayedText();
    fill(buffer, 10, 20);
    entry.append(buffer, 10);
    entry.trimFront(5);
    EXPECT_EQ(snapshot.displayedText(), before);
    entry.replaceAll(buffer);
    EXPECT_EQ(snapshot.displayedText(), before);
}

TEST(OutputTextEntryTest, DisplayedLengthsCountUtf16AndSkipEscapes) {
    RingBuffer<OutputLine> buffer(10);
    for (const char* text : {"\xC3\xA9t\xC3\xA9", "\xF0\x9F\x9A\x80!", "\x1b[31mred\x1b[0m", "\x1b]0;t\x07x", ""})
        buffer.append(OutputLine{platform::Uuid::random(), {}, text, false});
    OutputTextEntry entry;
    entry.replaceAll(buffer);
    EXPECT_EQ(entry.displayedText(), QString::fromUtf8("\xC3\xA9t\xC3\xA9\n\xF0\x9F\x9A\x80!\nred\nx\n"));
    EXPECT_EQ(entry.line(0).record().displayLength, 3u);
    EXPECT_EQ(entry.line(1).record().displayLength, 3u);
    EXPECT_EQ(entry.line(2).record().displayLength, 3u);
    EXPECT_EQ(entry.rawLine(2), "\x1b[31mred\x1b[0m");
}

TEST(OutputTextEntryTest, SearchTextOfMixedLinesMatchesTheDisplayedTextAfterTrimming) {
    // Plain ASCII runs, coloured lines, Latin-1 and wider characters, empty lines: the text a search
    // pass joins from the chunks' cached conversions equals the displayed text line for line, also
    // when the first chunk is entered in the middle and again once the conversions are cached.
    const std::vector<std::vector<std::string>> mixes = {
        {"plain", "\x1b[32mgreen\x1b[0m", "", "caf\xC3\xA9", "more plain", "\x1b]0;title\x07shown"},
        {"a", "\xF0\x9F\x9A\x80 rocket", "\x1b[1m\xE2\x9C\x93 ok\x1b[0m", "b", "c"},
        {"only", "plain", "lines"},
        {"\x1b[31mx\x1b[0m", "\x1b[31my\x1b[0m"},
    };
    for (const auto& mix : mixes) {
        RingBuffer<OutputLine> buffer(1500);
        for (int i = 0; i < 2000; ++i)
            buffer.append(OutputLine{
                platform::Uuid::random(), {}, mix[size_t(i) % mix.size()] + std::to_string(i), false});
        OutputTextEntry entry;
        entry.replaceAll(buffer);
        for (qint64 trim : {0, 1, 7, 700}) {
            entry.trimFront(trim);
            const OutputTextSnapshot snapshot = entry.snapshot();
            const QString expected = entry.displayedText();
            EXPECT_EQ(snapshot.displayedText(), expected) << mix[0] << " trimmed " << trim;
            EXPECT_EQ(snapshot.displayedText(), expected) << mix[0] << " trimmed " << trim << " (cached)";
            EXPECT_EQ(expected.size(), entry.textLength());
        }
    }
}

TEST(OutputTextEntryTest, ALargeWholeTextIsCutAndNumberedAsAppendingLineByLineWould) {
    // Coloured lines, other characters and long lines (which close a chunk by its bytes) among plain ones.
    RingBuffer<OutputLine> buffer(60000);
    for (int i = 0; i < 45000; ++i) {
        OutputLine line;
        if (i % 7 == 0) line.text = "\x1b[32mgreen " + std::to_string(i) + "\x1b[0m";
        else if (i % 11 == 0) line.text = "caf\xc3\xa9 \xe2\x9c\x93 " + std::to_string(i);
        else if (i % 997 == 0) line.text = std::string(3000 + i % 5000, 'x');
        else line.text = "line " + std::to_string(i);
        line.isError = i % 3 == 0;
        buffer.append(line);
    }
    OutputTextEntry whole;
    whole.replaceAll(buffer);
    OutputTextEntry appended;
    appended.append(buffer, 0);
    ASSERT_EQ(whole.lineCount(), 45000);
    EXPECT_EQ(whole.chunkCount(), appended.chunkCount());
    EXPECT_EQ(whole.textLength(), appended.textLength());
    EXPECT_EQ(whole.displayedText(), appended.displayedText());
    EXPECT_EQ(whole.snapshot().displayedText(), appended.displayedText());
    for (qint64 line = 0; line < 45000; line += 997) {
        EXPECT_EQ(whole.lineStart(line), appended.lineStart(line)) << line;
        EXPECT_EQ(whole.lineAt(whole.lineStart(line)), line) << line;
        EXPECT_EQ(whole.rawLine(line), appended.rawLine(line)) << line;
        EXPECT_EQ(whole.isErrorLine(line), appended.isErrorLine(line)) << line;
    }
    // It goes on growing and trimming like any other text.
    OutputLine last;
    last.text = "the end";
    buffer.append(last);
    whole.append(buffer, 45000);
    EXPECT_EQ(whole.trimFront(100), appended.displayedText(0, 99).size() + 1);
    EXPECT_EQ(whole.displayLine(whole.lineCount() - 1), "the end");
    EXPECT_EQ(whole.lineAt(whole.lineStart(whole.lineCount() - 1)), whole.lineCount() - 1);
}

TEST(OutputTextEntryTest, LongLinesAreSharedWithTheBufferNotCopied) {
    // A flood of one endless line fills the buffer with 64 KiB pieces: the entry keeps the buffer's own
    // blocks of them, so its text costs a record per line, not a second copy of the bytes. Short lines
    // among them are still copied, and every way of reading the text sees the same lines.
    const std::string piece(65536, 'b');
    const std::string coloured = "\x1b[31m" + std::string(400, 'r') + "\x1b[0m";
    const std::string wide = std::string(300, 'w') + "\xC3\xA9";
    const std::vector<std::string> lines = {"short", piece, "x", "y", coloured, wide, piece + "!", "", "end"};
    RingBuffer<OutputLine> buffer(2000);
    QStringList shown;
    size_t longBytes = 0;
    for (int round = 0; round < 40; ++round)
        for (const std::string& text : lines) {
            buffer.append(OutputLine{platform::Uuid::random(), {}, text, false});
            shown << (text == coloured ? QString(400, u'r') : QString::fromUtf8(text));
            if (text.size() >= LineText::sharedBytes) longBytes += text.size();
        }
    const QString expected = shown.join(u'\n');
    OutputTextEntry whole;
    whole.replaceAll(buffer);
    OutputTextEntry appended;
    for (qint64 from = 0; from < buffer.count(); from += 7)
        appended.append(buffer, from, from + 7);
    for (const OutputTextEntry* entry : {&whole, &appended}) {
        EXPECT_EQ(entry->displayedText(), expected);
        EXPECT_EQ(entry->snapshot().displayedText(), expected);
        EXPECT_EQ(entry->rawLine(4), QString::fromStdString(coloured));
        EXPECT_LT(size_t(entry->heldBytes()), longBytes / 50) << "the long lines were copied";
    }
    EXPECT_EQ(buffer[1].text.shared().use_count(), 3); // the buffer and both entries

    // Trimmed lines let go of their blocks once their chunk goes; a chunk never keeps much more than
    // its own lines alive.
    whole.trimFront(whole.lineCount() - 9);
    appended.trimFront(appended.lineCount() - 9);
    const std::shared_ptr<const std::string> first = buffer[1].text.shared();
    EXPECT_EQ(first.use_count(), 2); // the buffer and this copy only
    EXPECT_EQ(whole.displayedText(), expected.right(whole.textLength()));
}

TEST(OutputLinkDetectorTest, WebAndMailLinksOnly) {
    struct Case {
        const char* line;
        std::vector<std::pair<QString, QString>> links; // text, url
    };
    const Case cases[] = {
        {"Local: http://localhost:5173/ ready", {{"http://localhost:5173/", "http://localhost:5173/"}}},
        {"see https://example.com/a.", {{"https://example.com/a", "https://example.com/a"}}},
        {"(https://example.com/x_(y)) done", {{"https://example.com/x_(y)", "https://example.com/x_(y)"}}},
        {"docs at www.example.org/help", {{"www.example.org/help", "http://www.example.org/help"}}},
        {"mail ops@example.com now", {{"ops@example.com", "mailto:ops@example.com"}}},
        {"printf \"see https://example.com/docs\\e[0m\\n\"", {{"https://example.com/docs", "https://example.com/docs"}}},
        {"ftp://example.com/file javascript://x file:///etc/passwd", {}},
        {"no links here", {}},
        {"a@b", {}},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        std::vector<std::pair<QString, QString>> found;
        for (const OutputLink& link : OutputLinkDetector::detect(line))
            found.emplace_back(line.mid(link.start, link.length), link.url.toString());
        EXPECT_EQ(found, c.links) << c.line;
    }
}

TEST(OutputSearchStateTest, CounterAndWrappingNavigation) {
    OutputSearchState state;
    EXPECT_EQ(state.matchCountLabel(), "0/0");
    EXPECT_FALSE(state.currentMatch());
    state.nextMatch();
    state.previousMatch();
    EXPECT_EQ(state.currentMatchIndex(), 0);
    state.setMatches({{0, 1}, {5, 1}, {9, 2}});
    EXPECT_EQ(state.matchCountLabel(), "1/3");
    state.previousMatch();
    EXPECT_EQ(state.matchCountLabel(), "3/3");
    EXPECT_EQ(state.currentMatch(), (OutputSearchMatch{9, 2}));
    state.nextMatch();
    EXPECT_EQ(state.currentMatchIndex(), 0);
    state.setCurrentMatchIndex(7);
    EXPECT_FALSE(state.currentMatch());
}
