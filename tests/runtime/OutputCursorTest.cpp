// Readers that follow a run as the writer stores it: each line once, in order, and a drop notice the
// writer rewrites in place (one loss, one notice) read again with its newer total.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "shared/runtime/OutputCursor.h"
#include "shared/runtime/OutputWriter.h"
#include "tests/support/TempEnvironment.h"

using namespace runyard;
using runyard::test::TempEnvironment;

namespace {

// A follower as `logs -f` and the app keep one: its cursor and everything it has been given.
struct Follower {
    std::optional<int64_t> tail;
    OutputCursor cursor;
    std::vector<std::string> seen;

    void poll(OutputStore& store, const std::string& runId) {
        auto lines = cursor.newLines(store, runId, tail);
        cursor.advance(lines);
        for (const auto& line : lines)
            seen.push_back(std::to_string(line.seq) + " " + line.text);
    }
};

TEST(OutputCursorTest, AFollowerSeesEachLineOnceAndANoticeRewrittenInPlaceAgain) {
    TempEnvironment env;
    auto store = std::make_shared<OutputStore>(env.root() / "output.sqlite", 100000);
    const std::string runId = "RUN";
    store->beginRun(OutputRun{runId, std::nullopt, "web", "web", "cli", platform::now(), {}, {}, 0}, 5);
    // A store that takes a notice but refuses lines, as a nearly full disk does.
    const auto refuseLines = [&](bool refuse) {
        store->dbPool().writeWithoutTransaction([&](db::Connection& c) {
            c.execute(refuse ? "CREATE TRIGGER refuse BEFORE INSERT ON output_lines WHEN NEW.stream != 'sys' "
                               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"
                             : "DROP TRIGGER refuse");
        });
    };
    OutputWriter writer(store, runId, 1, true);
    int printed = 0;
    const auto print = [&](int count) {
        for (int i = 0; i < count; ++i)
            writer.append("line " + std::to_string(++printed), OutputStreamKind::out);
    };
    // Every reader polls at the same moments; the app's reads are limited to the newest lines.
    std::vector<Follower> followers{{std::nullopt, {}, {}}, {2000, {}, {}}};
    const auto pollAll = [&] {
        for (auto& follower : followers)
            follower.poll(*store, runId);
    };

    print(3);
    writer.resume();
    pollAll();
    refuseLines(true);
    print(5);
    writer.flush(); // refused: 5 lost
    writer.flush(); // the notice alone is stored, where the loss began
    pollAll();
    pollAll(); // nothing new: the notice is not given twice
    print(4);
    writer.flush(); // refused too: the same loss goes on
    writer.flush(); // its notice is rewritten in place with the new total
    pollAll();
    pollAll();
    refuseLines(false);
    print(2);
    writer.close();
    pollAll();
    pollAll();
    ASSERT_EQ(writer.droppedLines(), 9);

    const std::string refused = " line(s) dropped \u2014 the output store could not be written: database or disk is full";
    const std::vector<std::string> expected{"1 line 1", "2 line 2",         "3 line 3", "4 \u2026 5" + refused,
                                            "4 \u2026 9" + refused, "13 line 13", "14 line 14"};
    for (const auto& follower : followers)
        EXPECT_EQ(follower.seen, expected) << (follower.tail ? "with a tail" : "without a tail");
    // The stored run itself holds the notice once, with the total.
    const auto stored = store->lines(runId);
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[3].text, "\u2026 9" + refused);
}

// A gate in front of every line the writer stores: it refuses lines as a full disk does, or holds the
// writer inside its transaction at a chosen line until the test lets it go on.
struct StoreGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool refuse = false;
    std::optional<int64_t> holdFrom; // the first line stored at or above this seq waits
    bool holding = false;
    bool refuseHeld = false; // the line let go is refused

    void install(OutputStore& store) {
        store.dbPool().writeWithoutTransaction([&](db::Connection& c) {
            sqlite3_create_function(
                c.handle(), "store_gate", 1, SQLITE_UTF8, this,
                [](sqlite3_context* context, int, sqlite3_value** args) {
                    auto* gate = static_cast<StoreGate*>(sqlite3_user_data(context));
                    sqlite3_result_int(context, gate->admits(sqlite3_value_int64(args[0])) ? 0 : 1);
                },
                nullptr, nullptr);
            c.execute("CREATE TRIGGER gate BEFORE INSERT ON output_lines WHEN store_gate(NEW.seq) "
                      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        });
    }
    bool admits(int64_t seq) {
        std::unique_lock lock(mutex);
        if (holdFrom && seq >= *holdFrom) {
            holdFrom.reset();
            holding = true;
            changed.notify_all();
            changed.wait(lock, [&] { return !holding; });
            if (refuseHeld) {
                refuseHeld = false;
                return false;
            }
        }
        return !refuse;
    }
    void holdAt(int64_t seq) {
        std::lock_guard lock(mutex);
        holdFrom = seq;
    }
    bool waitUntilHeld() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return holding; });
    }
    // Lets the held line go on (refused, or not) and stops refusing lines after it; holds again at
    // `next` when given.
    void release(bool refuseIt, std::optional<int64_t> next = std::nullopt) {
        {
            std::lock_guard lock(mutex);
            holding = false;
            refuseHeld = refuseIt;
            refuse = false;
            holdFrom = next;
        }
        changed.notify_all();
    }
};

TEST(OutputCursorTest, ANoticeStoredWithABatchWhoseRestIsPassedOverIsReadOnce) {
    // Lines are lost (the store refused them), then the notice goes out with a batch of more than one
    // transaction; while its first transaction is written, a flood puts more lines waiting than the
    // per-run cap keeps, so the rest of the batch is passed over. A follower that read the notice with
    // the first transaction must not be given it again, and no notice may stand where no loss began.
    TempEnvironment env;
    auto store = std::make_shared<OutputStore>(env.root() / "output.sqlite", 20000);
    const std::string runId = "RUN";
    store->beginRun(OutputRun{runId, std::nullopt, "web", "web", "cli", platform::now(), {}, {}, 0}, 5);
    StoreGate gate;
    gate.install(*store);
    gate.refuse = true;

    OutputWriter writer(store, runId, 1, false);
    int printed = 0;
    const auto print = [&](int count) {
        OutputLineBlock block;
        for (int i = 0; i < count; ++i)
            block.add("line " + std::to_string(++printed));
        writer.appendBatch(block, OutputStreamKind::out, platform::now());
    };
    std::vector<Follower> followers{{std::nullopt, {}, {}}, {2000, {}, {}}};
    const auto pollAll = [&] {
        for (auto& follower : followers)
            follower.poll(*store, runId);
    };

    print(5);
    for (int i = 0; i < 3000 && writer.droppedLines() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(writer.droppedLines(), 5);
    // The notice alone is refused too while 10 000 lines come; then the notice and the lines go out in
    // one batch, which waits inside its first transaction while 20 001 more lines come.
    gate.holdAt(1);
    ASSERT_TRUE(gate.waitUntilHeld());
    print(10000);
    gate.release(true, 100);
    ASSERT_TRUE(gate.waitUntilHeld());
    print(20001);
    ASSERT_GT(OutputWriter::chunkLines, 100u);
    ASSERT_LT(OutputWriter::chunkLines, 10000u);
    // The first transaction is stored; the next batch waits before it is.
    gate.release(false, 10006);
    ASSERT_TRUE(gate.waitUntilHeld());
    pollAll();
    gate.release(false);
    writer.close();
    pollAll();
    EXPECT_EQ(writer.droppedLines(), 5);

    const std::string notice =
        "\u2026 5 line(s) dropped \u2014 the output store could not be written: database or disk is full";
    for (const auto& follower : followers) {
        SCOPED_TRACE(follower.tail ? "with a tail" : "without a tail");
        std::vector<std::string> notices;
        for (const auto& line : follower.seen)
            if (line.find("dropped") != std::string::npos) notices.push_back(line);
        // The reader limited to the newest lines skipped the first transaction's older lines with it.
        if (follower.tail)
            EXPECT_TRUE(notices.empty()) << notices.front();
        else
            EXPECT_EQ(notices, std::vector<std::string>{"1 " + notice});
        ASSERT_FALSE(follower.seen.empty());
        EXPECT_EQ(follower.seen.back(), "30006 line 30006");
    }
    // The run ends with the newest lines the cap keeps, numbered as printed.
    const auto stored = store->lines(runId);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().seq, 30006);
    for (const auto& line : stored)
        EXPECT_EQ(line.text, "line " + std::to_string(line.seq));
}

TEST(OutputCursorTest, AReadLimitedToTheNewestLinesSkipsTheOlderOnesAndNoneTwice) {
    TempEnvironment env;
    OutputStore store(env.root() / "output.sqlite", 100000);
    const std::string runId = "RUN";
    store.beginRun(OutputRun{runId, std::nullopt, "web", "web", "cli", platform::now(), {}, {}, 0}, 5);
    const auto add = [&](int64_t seq, const std::string& stream, const std::string& text) {
        const OutputLineRecord line{runId, seq, platform::now(), stream, text};
        store.appendLines(std::span<const OutputLineRecord>(&line, 1), runId);
    };
    Follower follower{2, {}, {}};
    add(1, "sys", "status");
    follower.poll(store, runId);
    // Behind a "sys" line at the cursor: five more lines, of which the newest two are read.
    for (int64_t seq = 2; seq <= 6; ++seq)
        add(seq, "out", "line " + std::to_string(seq));
    follower.poll(store, runId);
    add(7, "sys", "status 7");
    follower.poll(store, runId);
    follower.poll(store, runId);
    EXPECT_EQ(follower.seen, (std::vector<std::string>{"1 status", "5 line 5", "6 line 6", "7 status 7"}));
}

} // namespace
