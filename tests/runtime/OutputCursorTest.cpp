// Readers that follow a run as the writer stores it: each line once, in order, and a drop notice the
// writer rewrites in place (one loss, one notice) read again with its newer total.
#include <gtest/gtest.h>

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
