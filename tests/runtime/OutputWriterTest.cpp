#include <gtest/gtest.h>

#include <thread>

#include "shared/runtime/OutputWriter.h"
#include "tests/support/TempEnvironment.h"

using namespace runyard;
using namespace std::chrono_literals;
using runyard::test::TempEnvironment;

namespace {

struct WriterFixture : ::testing::Test {
    TempEnvironment env;
    std::shared_ptr<OutputStore> store = std::make_shared<OutputStore>(env.root() / "output.sqlite", 100000);
    const std::string runId = "RUN";

    void SetUp() override {
        store->beginRun(OutputRun{runId, "C", std::nullopt, "web", "app", platform::now(), {}, {}, 0}, 5);
    }

    // Polls until the store holds `n` lines of the run (or 30 s pass).
    std::vector<OutputLineRecord> waitForLines(size_t n) {
        for (int i = 0; i < 3000; ++i) {
            auto lines = store->lines(runId);
            if (lines.size() >= n) return lines;
            std::this_thread::sleep_for(10ms);
        }
        return store->lines(runId);
    }
};

} // namespace

TEST_F(WriterFixture, NumbersLinesFromTheGivenSeqAndStoresTheirStreams) {
    OutputWriter writer(store, runId, 41, false);
    const Timestamp ts = platform::now();
    writer.append("out line", OutputStreamKind::out, ts);
    writer.append("err line", OutputStreamKind::err, ts);
    writer.append("status", OutputStreamKind::sys, ts);
    writer.append(std::string("nul\0inside", 10), OutputStreamKind::out, ts);
    // The timer writes them without help.
    auto lines = waitForLines(4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (OutputLineRecord{runId, 41, ts, "out", "out line"}));
    EXPECT_EQ(lines[1], (OutputLineRecord{runId, 42, ts, "err", "err line"}));
    EXPECT_EQ(lines[2], (OutputLineRecord{runId, 43, ts, "sys", "status"}));
    EXPECT_EQ(lines[3].text, std::string("nul\0inside", 10));
    EXPECT_EQ(store->run(runId)->lineCount, 4);
    writer.close();
}

TEST_F(WriterFixture, SuspendedWriterWritesNothingUntilResumed) {
    OutputWriter writer(store, runId, 1, true);
    for (int i = 0; i < 300; ++i) // past the early-flush threshold, too
        writer.append("l" + std::to_string(i), OutputStreamKind::out);
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(store->lines(runId).empty());
    writer.resume();
    EXPECT_EQ(store->lines(runId).size(), 300u); // written on the calling thread
    writer.close();
}

TEST_F(WriterFixture, CloseWritesEverythingOnceAndLaterAppendsAreDiscarded) {
    auto writer = std::make_unique<OutputWriter>(store, "EARLY", 1, true);
    writer->append("before the row exists", OutputStreamKind::sys);
    writer->close();
    EXPECT_EQ(store->lines("EARLY").size(), 1u);
    writer->close();
    writer->append("late", OutputStreamKind::out);
    EXPECT_EQ(writer->nextSeq(), 2);
    writer->resume();
    EXPECT_EQ(store->lines("EARLY").size(), 1u);
    EXPECT_TRUE(writer->isClosed());

    // A writer released without close loses what it buffered.
    auto dropped = std::make_unique<OutputWriter>(store, "GONE", 1, true);
    dropped->append("never written", OutputStreamKind::out);
    dropped.reset();
    EXPECT_TRUE(store->lines("GONE").empty());
}

TEST_F(WriterFixture, OverflowDropsTheOldestLinesBehindOneCumulativeNotice) {
    OutputWriter writer(store, runId, 1, true);
    const Timestamp early = platform::now() - 1h, late = platform::now();
    for (int i = 1; i <= 20000; ++i)
        writer.append("line " + std::to_string(i), OutputStreamKind::out, early);
    EXPECT_EQ(writer.droppedLines(), 0);
    writer.append("line 20001", OutputStreamKind::out, late);
    EXPECT_EQ(writer.bufferedCount(), 20001u);
    EXPECT_EQ(writer.droppedLines(), 1);
    writer.append("line 20002", OutputStreamKind::err, late);
    EXPECT_EQ(writer.droppedLines(), 2); // line 2; the notice is not a lost line
    EXPECT_EQ(writer.bufferedCount(), 20001u);
    writer.close();

    auto lines = store->lines(runId);
    ASSERT_EQ(lines.size(), 20001u);
    EXPECT_EQ(lines[0], (OutputLineRecord{runId, 1, late, "sys", OutputWriter::dropNoticeText(2)}));
    EXPECT_EQ(lines[0].text, "\u2026 2 line(s) dropped \u2014 output arrived faster than it could be stored");
    EXPECT_EQ(lines[1].seq, 3);
    EXPECT_EQ(lines[1].text, "line 3");
    EXPECT_EQ(lines.back().seq, 20002);
    EXPECT_EQ(lines.back().stream, "err");
}

TEST_F(WriterFixture, ABatchOfLinesMatchesAppendingThemOneByOne) {
    const Timestamp ts = platform::now();
    auto lines = [](int from, int to) {
        std::vector<std::string> v;
        for (int i = from; i <= to; ++i)
            v.push_back("line " + std::to_string(i));
        return v;
    };
    OutputWriter writer(store, runId, 1, true);
    auto first = lines(1, 19990);
    writer.appendBatch(first, OutputStreamKind::out, ts);
    EXPECT_TRUE(first.empty()); // the texts were moved out
    EXPECT_EQ(writer.droppedLines(), 0);
    auto second = lines(19991, 20030); // 30 over the cap: lines 1-30 go
    writer.appendBatch(second, OutputStreamKind::err, ts);
    EXPECT_EQ(writer.droppedLines(), 30);
    EXPECT_EQ(writer.bufferedCount(), 20001u);
    auto flood =
        lines(20031, 45030); // larger than the cap on its own: the whole buffer and 5000 of its own go
    writer.appendBatch(flood, OutputStreamKind::out, ts);
    EXPECT_EQ(writer.droppedLines(), 30 + 20000 + 5000);
    EXPECT_EQ(writer.nextSeq(), 45031);
    writer.close();

    auto stored = store->lines(runId);
    ASSERT_EQ(stored.size(), 20001u);
    EXPECT_EQ(stored[0].seq, 1); // the notice stands where the loss began
    EXPECT_EQ(stored[0].text, OutputWriter::dropNoticeText(25030));
    EXPECT_EQ(stored[1].seq, 25031);
    EXPECT_EQ(stored[1].text, "line 25031");
    EXPECT_EQ(stored.back().seq, 45030);
    EXPECT_EQ(stored.back().runId, runId);
}

TEST_F(WriterFixture, ABatchThatCannotBeStoredIsCountedAndReported) {
    OutputWriter writer(store, runId, 1, true);
    for (int i = 1; i <= 5; ++i)
        writer.append("lost " + std::to_string(i), OutputStreamKind::out);
    store->dbPool().writeWithoutTransaction(
        [](db::Connection& c) { c.execute("ALTER TABLE output_lines RENAME TO held"); });
    writer.resume(); // this batch fails (on this thread or the writer's)
    for (int i = 0; i < 3000 && writer.droppedLines() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(writer.droppedLines(), 5);
    std::this_thread::sleep_for(300ms); // timed flushes of the notice fail too, without counting it again
    EXPECT_EQ(writer.droppedLines(), 5);
    store->dbPool().writeWithoutTransaction(
        [](db::Connection& c) { c.execute("ALTER TABLE held RENAME TO output_lines"); });
    writer.append("kept", OutputStreamKind::out);
    writer.close();

    auto lines = store->lines(runId);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].seq, 1);
    EXPECT_EQ(lines[0].stream, "sys");
    EXPECT_EQ(lines[0].text, OutputWriter::dropNoticeText(5));
    EXPECT_EQ(lines[1].seq, 6);
    EXPECT_EQ(lines[1].text, "kept");
}

TEST_F(WriterFixture, ConcurrentProducersGetUniqueOrderedNumbers) {
    OutputWriter writer(store, runId, 1, false);
    constexpr int threads = 4, perThread = 2000;
    std::vector<std::thread> producers;
    for (int t = 0; t < threads; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                writer.append(std::to_string(t) + ":" + std::to_string(i), OutputStreamKind::out);
        });
    for (auto& p : producers)
        p.join();
    writer.close();
    EXPECT_EQ(writer.droppedLines(), 0);
    auto lines = store->lines(runId);
    ASSERT_EQ(lines.size(), static_cast<size_t>(threads * perThread));
    std::vector<int> lastSeen(threads, -1);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].seq, static_cast<int64_t>(i + 1));
        int t = std::stoi(lines[i].text.substr(0, 1));
        int n = std::stoi(lines[i].text.substr(2));
        EXPECT_GT(n, lastSeen[t]); // each producer's lines keep their order
        lastSeen[t] = n;
    }
    EXPECT_EQ(store->run(runId)->lineCount, threads * perThread);
}
