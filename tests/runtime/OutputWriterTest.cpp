#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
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

    // Polls until the writer's thread has taken `n` more turns to write (or 30 s pass).
    static bool waitForRounds(const OutputWriter& writer, int64_t n) {
        const int64_t until = writer.threadRounds() + n;
        for (int i = 0; i < 3000 && writer.threadRounds() < until; ++i)
            std::this_thread::sleep_for(10ms);
        return writer.threadRounds() >= until;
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
    // Lines appended one by one keep their own time and stream whether or not they follow one alike.
    writer.append("next ms", OutputStreamKind::out, ts + 1ms);
    writer.append("same ms", OutputStreamKind::out, ts + 1ms);
    writer.append("same ms, err", OutputStreamKind::err, ts + 1ms);
    // The timer writes them without help.
    auto lines = waitForLines(7);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], (OutputLineRecord{runId, 41, ts, "out", "out line"}));
    EXPECT_EQ(lines[1], (OutputLineRecord{runId, 42, ts, "err", "err line"}));
    EXPECT_EQ(lines[2], (OutputLineRecord{runId, 43, ts, "sys", "status"}));
    EXPECT_EQ(lines[3].text, std::string("nul\0inside", 10));
    EXPECT_EQ(lines[4], (OutputLineRecord{runId, 45, ts + 1ms, "out", "next ms"}));
    EXPECT_EQ(lines[5], (OutputLineRecord{runId, 46, ts + 1ms, "out", "same ms"}));
    EXPECT_EQ(lines[6], (OutputLineRecord{runId, 47, ts + 1ms, "err", "same ms, err"}));
    EXPECT_EQ(store->run(runId)->lineCount, 7);
    writer.close();
}

TEST_F(WriterFixture, SuspendedWriterWritesNothingUntilResumed) {
    OutputWriter writer(store, runId, 1, true);
    for (int i = 0; i < 300; ++i) // past the early-flush threshold, too
        writer.append("l" + std::to_string(i), OutputStreamKind::out);
    ASSERT_TRUE(waitForRounds(writer, 3));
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

TEST_F(WriterFixture, ABurstFarOverTwentyThousandLinesIsKeptWhole) {
    // 60 000 lines at once, far faster than any store: whether the writer is writing meanwhile or held
    // back, every line is stored, in order, and nothing counts as dropped.
    for (bool suspended : {false, true}) {
        SCOPED_TRACE(suspended ? "suspended" : "writing");
        const std::string id = suspended ? "HELD" : "WRITING";
        store->beginRun(OutputRun{id, "B", std::nullopt, "burst", "cli", platform::now(), {}, {}, 0}, 5);
        OutputWriter writer(store, id, 1, suspended);
        OutputLineBlock block;
        for (int i = 1; i <= 60000; ++i) {
            if (i % 1000 == 0) { // now and then a line of its own, after the read before it
                writer.appendBatch(block, OutputStreamKind::out, platform::now());
                writer.append(std::to_string(i), OutputStreamKind::err);
                continue;
            }
            block.add(std::to_string(i));
        }
        writer.appendBatch(block, OutputStreamKind::out, platform::now());
        writer.close();

        EXPECT_EQ(writer.droppedLines(), 0);
        const auto lines = store->lines(id);
        ASSERT_EQ(lines.size(), 60000u);
        for (size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i].text, std::to_string(lines[i].seq));
        EXPECT_EQ(store->run(id)->lineCount, 60000);
    }
}

TEST_F(WriterFixture, ATinyByteBoundDropsTheOldestLinesBehindOneCumulativeNotice) {
    // Lines of 1 KiB to a held writer bounded at 16 KiB: the newest that fit wait, the older are lost
    // behind one notice where the loss began, carrying the total and the time of the latest drop; the
    // same whether the lines come one by one or in one read. A line larger than the bound still gets
    // through.
    constexpr size_t bound = 16 * 1024;
    const Timestamp early = platform::now() - 1h, late = platform::now();
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "appendBatch" : "append");
        const std::string id = batched ? "BATCHED" : "SINGLE";
        OutputWriter writer(store, id, 1, true, bound);
        OutputLineBlock batch;
        for (int i = 1; i <= 40; ++i) {
            std::string text(1024, 'x');
            text.replace(0, 8, "line " + std::to_string(100 + i));
            if (batched)
                batch.add(text);
            else
                writer.append(std::move(text), OutputStreamKind::out, early + std::chrono::milliseconds(i));
        }
        if (batched) writer.appendBatch(batch, OutputStreamKind::out, early);
        EXPECT_LE(writer.bufferedBytes(), bound);
        const int64_t dropped = writer.droppedLines();
        EXPECT_GT(dropped, 20);
        writer.append(std::string(1024, 'z'), OutputStreamKind::err, late); // one more goes
        EXPECT_GT(writer.droppedLines(), dropped);
        writer.close();

        const auto lines = store->lines(id);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], (OutputLineRecord{id, 1, late, "sys", OutputWriter::dropNoticeText(writer.droppedLines())}));
        EXPECT_EQ(lines[0].text,
                  "\u2026 " + std::to_string(writer.droppedLines()) +
                      " line(s) dropped \u2014 output arrived faster than it could be stored");
        // The lines kept are the newest, in order, and with the lost ones they are every line.
        EXPECT_EQ(static_cast<int64_t>(lines.size() - 1) + writer.droppedLines(), 41);
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].seq, 41 - static_cast<int64_t>(lines.size() - 1 - i));
        EXPECT_EQ(lines[lines.size() - 2].text.substr(0, 8), "line 140");
        EXPECT_EQ(lines.back().stream, "err");
    }
    OutputWriter writer(store, "HUGE", 1, true, bound);
    writer.append(std::string(bound + 1, 'y'), OutputStreamKind::out);
    writer.close();
    EXPECT_EQ(store->lines("HUGE").size(), 1u);
    EXPECT_EQ(writer.droppedLines(), 0);
}

TEST_F(WriterFixture, ABurstLargerThanThePerRunCapKeepsItsNewestLines) {
    // A store capped at 50 lines per run, 20 lines already stored, then a burst of 300 written as one
    // batch: exactly lines 271 to 320 remain, numbered as printed, and nothing counts as dropped.
    auto capped = std::make_shared<OutputStore>(env.root() / "capped.sqlite", 50);
    capped->beginRun(OutputRun{runId, "C", std::nullopt, "web", "cli", platform::now(), {}, {}, 0}, 5);
    std::vector<OutputLineRecord> earlier;
    for (int64_t seq = 1; seq <= 20; ++seq)
        earlier.push_back({runId, seq, platform::now(), "out", "line " + std::to_string(seq)});
    capped->appendLines(earlier, runId);

    OutputWriter writer(capped, runId, capped->nextSeq(runId), true);
    OutputLineBlock burst;
    for (int i = 21; i <= 320; ++i)
        burst.add("line " + std::to_string(i));
    writer.appendBatch(burst, OutputStreamKind::out, platform::now());
    writer.close();

    const auto lines = capped->lines(runId);
    ASSERT_EQ(lines.size(), 50u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].seq, static_cast<int64_t>(271 + i));
        EXPECT_EQ(lines[i].text, "line " + std::to_string(271 + i));
        EXPECT_EQ(lines[i].stream, "out");
    }
    // 270 lines trimmed by the cap: the numbers below the lowest stored one; no drop notice.
    EXPECT_EQ(capped->run(runId)->lineCount, 50);
    EXPECT_EQ(writer.droppedLines(), 0);
    EXPECT_EQ(writer.trimmedLines(), 0);
    EXPECT_EQ(capped->nextSeq(runId), 321);
}

TEST_F(WriterFixture, AFloodKeepsExactlyTheNewestLinesTheCapAllowsWhileAFollowerReads) {
    // A run over its cap of 1000 lines flooded with lines far faster than 1000 a second: nothing is
    // dropped, lines the cap would delete before anyone sees them are never written, a follower that
    // reads after its cursor sees only rising numbers with their own texts, and the run ends with
    // exactly the newest 1000 lines.
    auto capped = std::make_shared<OutputStore>(env.root() / "capped.sqlite", 1000);
    capped->beginRun(OutputRun{runId, "C", std::nullopt, "web", "cli", platform::now(), {}, {}, 0}, 5);
    OutputWriter writer(capped, runId, 1, false);

    std::atomic<bool> producing{true};
    std::vector<std::string> faults;
    int64_t followed = 0, lastSeen = 0;
    std::thread follower([&] {
        std::optional<int64_t> cursor;
        while (true) {
            const bool last = !producing.load();
            for (const auto& line : capped->lines(runId, cursor)) {
                if (line.seq <= lastSeen) faults.push_back("seq " + std::to_string(line.seq) + " after " +
                                                           std::to_string(lastSeen));
                if (line.text != "line " + std::to_string(line.seq)) faults.push_back("text of " + line.text);
                lastSeen = line.seq;
                cursor = line.seq;
                ++followed;
            }
            if (last) return;
            std::this_thread::sleep_for(5ms);
        }
    });

    int64_t next = 1;
    const auto produce = [&](int64_t count) {
        OutputLineBlock block;
        for (int64_t i = 0; i < count; ++i, ++next)
            block.add("line " + std::to_string(next));
        writer.appendBatch(block, OutputStreamKind::out, platform::now());
    };
    while (writer.passedOverLines() == 0 && next < 5'000'000)
        produce(500);
    produce(5000); // lines held at the end are written by close
    writer.close();
    producing = false;
    follower.join();

    EXPECT_GT(writer.passedOverLines(), 0);
    EXPECT_EQ(writer.droppedLines(), 0);
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_EQ(lastSeen, next - 1);
    EXPECT_GE(followed, 1000);
    const auto lines = capped->lines(runId);
    ASSERT_EQ(lines.size(), 1000u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].seq, next - 1000 + static_cast<int64_t>(i));
        EXPECT_EQ(lines[i].text, "line " + std::to_string(lines[i].seq));
    }
    EXPECT_EQ(capped->run(runId)->lineCount, 1000);
    EXPECT_EQ(capped->nextSeq(runId), next);
}

TEST_F(WriterFixture, ABatchThatCannotBeStoredIsCountedAndReported) {
    OutputWriter writer(store, runId, 1, true);
    std::mutex heardMutex;
    std::vector<std::string> heard;
    writer.setStoreFailureListener({
        [&](const std::string& error) {
            std::lock_guard guard(heardMutex);
            heard.push_back("failing: " + error);
        },
        [&](int64_t lost) {
            std::lock_guard guard(heardMutex);
            heard.push_back("recovered: " + std::to_string(lost));
        },
    });
    for (int i = 1; i <= 5; ++i)
        writer.append("lost " + std::to_string(i), OutputStreamKind::out);
    store->dbPool().writeWithoutTransaction(
        [](db::Connection& c) { c.execute("ALTER TABLE output_lines RENAME TO held"); });
    writer.resume(); // this batch fails (on this thread or the writer's)
    for (int i = 0; i < 3000 && writer.droppedLines() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(writer.droppedLines(), 5);
    ASSERT_TRUE(waitForRounds(writer, 3)); // timed flushes of the notice fail too, without counting it again
    EXPECT_EQ(writer.droppedLines(), 5);
    store->dbPool().writeWithoutTransaction(
        [](db::Connection& c) { c.execute("ALTER TABLE held RENAME TO output_lines"); });
    writer.append("kept", OutputStreamKind::out);
    writer.close();

    auto lines = store->lines(runId);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].seq, 1);
    EXPECT_EQ(lines[0].stream, "sys");
    // The notice names the store's failure, not a flood.
    EXPECT_EQ(lines[0].text,
              "… 5 line(s) dropped — the output store could not be written: no such table: output_lines");
    EXPECT_EQ(lines[1].seq, 6);
    EXPECT_EQ(lines[1].text, "kept");
    std::lock_guard guard(heardMutex);
    EXPECT_EQ(heard, (std::vector<std::string>{"failing: no such table: output_lines", "recovered: 5"}));
}

TEST_F(WriterFixture, OneLossHasOneNoticeWhoseCountIsExactAcrossDropsAndFailedBatches) {
    // A store that takes small writes (a notice) but refuses lines, as a nearly full disk does, while
    // lines also overflow a small bound: however the losses interleave, the gap they leave holds one
    // notice, its count is every line lost, and a later loss has its own notice with the new total.
    constexpr size_t bound = 4096;
    OutputWriter writer(store, runId, 1, true, bound);
    const auto refuseLines = [&](bool refuse) {
        store->dbPool().writeWithoutTransaction([&](db::Connection& c) {
            c.execute(refuse ? "CREATE TRIGGER refuse BEFORE INSERT ON output_lines WHEN NEW.stream != 'sys' "
                               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"
                             : "DROP TRIGGER refuse");
        });
    };
    int64_t printed = 0;
    const auto print = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ++printed;
            writer.append("line " + std::to_string(printed) + std::string(100, '.'), OutputStreamKind::out);
        }
    };
    print(3);
    writer.resume();
    ASSERT_EQ(store->lines(runId).size(), 3u);
    refuseLines(true);
    print(5);
    writer.flush(); // refused: 5 lost
    writer.flush(); // the notice alone is stored
    print(100);     // overflows the bound
    writer.flush(); // the rest is refused
    writer.flush();
    print(7);
    writer.flush();
    writer.flush();
    refuseLines(false);
    print(2);
    writer.flush();
    const int64_t firstLoss = writer.droppedLines();
    EXPECT_EQ(firstLoss, 112);
    refuseLines(true);
    print(4);
    writer.flush();
    refuseLines(false);
    print(1);
    writer.close();
    EXPECT_EQ(writer.droppedLines(), firstLoss + 4);

    const auto lines = store->lines(runId);
    std::vector<std::pair<int64_t, std::string>> notices;
    int64_t kept = 0;
    for (const auto& line : lines) {
        if (line.stream == "sys")
            notices.emplace_back(line.seq, line.text);
        else
            ++kept;
    }
    const std::string refused = " line(s) dropped \u2014 the output store could not be written: database or disk is full";
    EXPECT_EQ(notices, (std::vector<std::pair<int64_t, std::string>>{
                           {4, "\u2026 112" + refused}, {118, "\u2026 116" + refused}}));
    EXPECT_EQ(kept + writer.droppedLines(), printed);
    // Each notice stands where its loss began, right after the last line stored before it.
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].stream == "sys") {
            EXPECT_EQ(lines[i].seq, lines[i - 1].seq + 1);
        }
    }
    EXPECT_EQ(store->run(runId)->lineCount, static_cast<int64_t>(lines.size()));
}

TEST_F(WriterFixture, ARunWhoseRowCouldNotBeWrittenGetsItWithTheFirstLinesStored) {
    // Two older runs of the command; with the new one, the newest two are kept.
    const auto begin = [&](const std::string& id, std::chrono::hours ago) {
        store->beginRun(OutputRun{id, "E", std::nullopt, "web", "app", platform::now() - ago, {}, {}, 0}, 5);
        store->finishRun(id, 0);
    };
    begin("OLDER", 2h);
    begin("OLD", 1h);
    const auto refuseWrites = [&](bool refuse) {
        store->dbPool().writeWithoutTransaction([&](db::Connection& c) {
            c.execute(refuse ? "CREATE TRIGGER refuse BEFORE INSERT ON output_lines "
                               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"
                             : "DROP TRIGGER refuse");
        });
    };
    const OutputRun run{"NEW", "E", std::nullopt, "web", "app", platform::now(), {}, {}, 0};
    OutputWriter writer(store, run.runId, 1, true);
    writer.beginRunWithFirstWrite(run, 2);
    refuseWrites(true);
    for (int i = 1; i <= 3; ++i)
        writer.append("lost " + std::to_string(i), OutputStreamKind::out);
    writer.resume();
    EXPECT_FALSE(store->run("NEW"));
    EXPECT_EQ(writer.storeFailure(), "database or disk is full");
    refuseWrites(false);
    writer.append("kept", OutputStreamKind::out);
    writer.close();
    EXPECT_EQ(writer.storeFailure(), "");

    const auto stored = store->run("NEW");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->startedAt, run.startedAt);
    EXPECT_EQ(stored->lineCount, 2);
    const auto lines = store->lines("NEW");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].seq, 1);
    EXPECT_EQ(lines[0].text,
              "… 3 line(s) dropped — the output store could not be written: database or disk is full");
    EXPECT_EQ(lines[1], (OutputLineRecord{"NEW", 4, lines[1].ts, "out", "kept"}));
    // The command's retention ran once the row was in.
    EXPECT_TRUE(store->run("OLD"));
    EXPECT_FALSE(store->run("OLDER"));
}

TEST_F(WriterFixture, AStoreThatNeverTakesLinesAgainGetsANoticeOfEveryLineAtClose) {
    // The store takes a notice alone but no lines, to the end: the notice stored mid-way is replaced at
    // close by one that counts the last lines too.
    OutputWriter writer(store, runId, 1, false);
    store->dbPool().writeWithoutTransaction([](db::Connection& c) {
        c.execute("CREATE TRIGGER refuse BEFORE INSERT ON output_lines WHEN NEW.stream != 'sys' "
                  "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    });
    for (int i = 0; i < 5; ++i)
        writer.append("early", OutputStreamKind::out);
    writer.flush(); // refused
    writer.flush(); // the notice alone
    ASSERT_EQ(store->lines(runId).size(), 1u);
    for (int i = 0; i < 7; ++i)
        writer.append("late", OutputStreamKind::out);
    writer.append("■ Exited with code 0", OutputStreamKind::sys);
    writer.close();
    EXPECT_EQ(writer.droppedLines(), 13);
    EXPECT_EQ(writer.storeFailure(), "database or disk is full");
    const auto lines = store->lines(runId);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].seq, 1);
    EXPECT_EQ(lines[0].text,
              "… 13 line(s) dropped — the output store could not be written: database or disk is full");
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

TEST_F(WriterFixture, ARunBeingWrittenCannotTakeTheStorePastItsSizeCap) {
    constexpr int64_t limit = 8 * 1048576;
    store->setSizeLimit(limit);
    // A finished run of another command goes first.
    store->beginRun(OutputRun{"OLD", "D", std::nullopt, "old", "app", platform::now() - 1h, {}, {}, 0}, 5);
    std::vector<OutputLineRecord> old;
    for (int i = 1; i <= 16; ++i)
        old.push_back({"OLD", i, platform::now(), "out", std::string(65536, 'o')});
    store->appendLines(old, "OLD");
    store->finishRun("OLD", 0);

    // 40 MiB in lines of 64 KiB, paced so that the writer mostly keeps up and the cap does the dropping.
    constexpr int total = 640;
    OutputWriter writer(store, runId, 1, false);
    int64_t largest = 0;
    for (int i = 1; i <= total; ++i) {
        std::string text(65536, 'a');
        text.replace(0, 10, std::to_string(1000000 + i));
        writer.append(std::move(text), OutputStreamKind::out);
        std::this_thread::sleep_for(5ms);
        largest = std::max(largest, store->totalFileSize());
    }
    writer.close();
    // Over the cap by at most what one batch (up to the buffer's byte cap) and the write-ahead log
    // (checkpointed every 4 MiB or so) add before the next check, with room for a slow machine; 40 MiB
    // were written.
    EXPECT_LT(largest, limit + static_cast<int64_t>(OutputWriter::defaultByteBound) + 8 * 1048576);
    EXPECT_FALSE(store->run("OLD"));

    auto lines = store->lines(runId);
    ASSERT_FALSE(lines.empty());
    int64_t stored = 0;
    for (const auto& line : lines)
        stored += line.stream == "out";
    const int64_t dropped = writer.droppedLines();
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(stored + dropped, total); // every line lost is reported
    // The latest notice (the lowest surviving seq) carries the total; the newest line is kept.
    EXPECT_EQ(lines.front().stream, "sys");
    EXPECT_EQ(lines.front().text, OutputWriter::dropNoticeText(dropped));
    EXPECT_EQ(lines.back().seq, total);
    EXPECT_EQ(store->run(runId)->lineCount, static_cast<int64_t>(lines.size()));

    const auto path = store->databasePath();
    store.reset(); // the last connection checkpoints and removes the log
    EXPECT_LE(OutputStore::fileSize(path), limit + limit / 10);
}
