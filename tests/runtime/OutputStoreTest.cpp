#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "shared/db/Migrator.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/OutputStore.h"
#include "tests/runtime/RuntimeTestSupport.h"
#include "tests/support/TempEnvironment.h"

using namespace runyard;
using namespace std::chrono_literals;
using runyard::test::TempEnvironment;

namespace {

OutputRun makeRun(std::optional<std::string> commandId, std::optional<std::string> slug,
                  Timestamp startedAt) {
    return OutputRun{platform::Uuid::random().toString(),
                     std::move(commandId),
                     std::move(slug),
                     "web",
                     "cli",
                     startedAt,
                     std::nullopt,
                     std::nullopt,
                     0};
}

std::vector<OutputLineRecord> makeLines(const std::string& runId, int64_t from, int64_t to,
                                        const std::string& text = "line") {
    std::vector<OutputLineRecord> lines;
    for (int64_t seq = from; seq <= to; ++seq)
        lines.push_back({runId, seq, platform::now(), "out", text + std::to_string(seq)});
    return lines;
}

std::vector<int64_t> seqs(const std::vector<OutputLineRecord>& lines) {
    std::vector<int64_t> result;
    for (const auto& line : lines)
        result.push_back(line.seq);
    return result;
}

int64_t count(OutputStore& store, const std::string& sql) {
    return store.dbPool().read([&](db::Connection& c) { return c.scalarInt(sql).value_or(-1); });
}

const Timestamp t0 = platform::truncateToMilliseconds(std::chrono::system_clock::time_point(1'700'000'000s));

struct StoreFixture : ::testing::Test {
    TempEnvironment env;
    std::filesystem::path path = env.root() / "output.sqlite";
    OutputStore store{path, 100000};
};

} // namespace

TEST(OutputStoreOpen, CreatesAPrivateIncrementalVacuumWalFileWithBothMigrations) {
    TempEnvironment env;
    auto path = env.root() / "output.sqlite";
    OutputStore store(path, 100000);
    EXPECT_EQ(count(store, "PRAGMA auto_vacuum"), 2);
    EXPECT_EQ(store.dbPool().read([](db::Connection& c) { return c.scalarText("PRAGMA journal_mode"); }),
              "wal");
    store.dbPool().read([](db::Connection& c) {
        EXPECT_EQ(db::Migrator::appliedIdentifiers(c),
                  (std::vector<std::string>{"v1_create_output_runs", "v2_create_output_lines"}));
        for (const char* index :
             {"index_output_runs_on_command_id_started_at", "index_output_runs_on_slug_started_at"})
            EXPECT_TRUE(c.scalarInt("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", index))
                << index;
    });
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto wal = path;
    wal += "-wal";
    ASSERT_EQ(stat(wal.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(OutputStoreOpen, NormalisesTheLineCap) {
    TempEnvironment env;
    for (auto [given, stored] :
         std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {-5, 1}, {1, 1}, {100000, 100000}})
        EXPECT_EQ(OutputStore(env.root() / "o.sqlite", given).linesPerRunCap(), stored) << given;
}

TEST(OutputStoreOpen, AppliesOnlyTheMissingMigrationAndKeepsExistingRows) {
    TempEnvironment env;
    auto path = env.root() / "output.sqlite";
    {
        db::Connection c(path);
        c.execute(
            "CREATE TABLE runyard_migrations (identifier TEXT NOT NULL PRIMARY KEY);"
            "INSERT INTO runyard_migrations VALUES ('v1_create_output_runs');"
            "CREATE TABLE output_runs (run_id TEXT PRIMARY KEY, command_id TEXT, slug TEXT, display_name "
            "TEXT "
            "NOT NULL, source TEXT NOT NULL, started_at DATETIME NOT NULL, ended_at DATETIME, exit_code "
            "INTEGER, "
            "line_count INTEGER NOT NULL DEFAULT 0);"
            "INSERT INTO output_runs (run_id, display_name, source, started_at) VALUES ('R', 'n', 'app', "
            "'2026-01-02 03:04:05.678')");
    }
    OutputStore store(path, 10);
    auto run = store.run("R");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->lineCount, 0);
    EXPECT_FALSE(run->commandId || run->slug || run->endedAt || run->exitCode);
    EXPECT_EQ(platform::formatStoredDate(run->startedAt), "2026-01-02 03:04:05.678");
    EXPECT_EQ(count(store, "SELECT count(*) FROM runyard_migrations"), 2);
    // Opening again changes nothing.
    OutputStore again(path, 10);
    EXPECT_EQ(count(again, "SELECT count(*) FROM runyard_migrations"), 2);
}

TEST(OutputStoreOpen, AQueryNeitherWritesTheFileNorWaitsForTheWriteLock) {
    TempEnvironment env;
    auto path = env.root() / "output.sqlite";
    const OutputRun run = makeRun("C", std::nullopt, t0);
    {
        OutputStore store(path, 100000);
        store.beginRun(run, 5);
        store.appendLines(makeLines(run.runId, 1, 50), run.runId);
        store.finishRun(run.runId, 0);
    } // closed: its log stays beside the file
    auto wal = path;
    wal += "-wal";
    const auto fileBytes = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto query = [&] {
        OutputStore store(path, 100000);
        EXPECT_TRUE(store.run(run.runId));
        EXPECT_EQ(store.runs("C", std::nullopt, 10).size(), 1u);
        EXPECT_EQ(store.lines(run.runId, std::nullopt, std::nullopt, 10).size(), 10u);
        EXPECT_EQ(store.nextSeq(run.runId), 51);
    };
    // Another connection stays open throughout, so that no close checkpoints anything, and watches for
    // commits.
    db::Connection watcher(path);
    const auto version = watcher.scalarInt("PRAGMA data_version");
    const std::string before = fileBytes(path);
    const auto walBefore = OutputStore::fileSize(wal);
    query();
    EXPECT_EQ(watcher.scalarInt("PRAGMA data_version"), version);
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(OutputStore::fileSize(wal), walBefore);

    // While another process holds the write lock (a capture), the query does not wait for it (the busy
    // time-out would make it take 5 s per connection).
    watcher.execute("BEGIN IMMEDIATE");
    const auto start = std::chrono::steady_clock::now();
    query();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    watcher.execute("ROLLBACK");
}

TEST(OutputStoreOpen, FailsOnACorruptFileAndAMigrationThatKeepsFailing) {
    TempEnvironment env;
    auto corrupt = runyard::test::writeFile(env.root() / "corrupt.sqlite", std::string(8192, 'x'));
    EXPECT_THROW(OutputStore(corrupt, 10), db::DatabaseError);
    EXPECT_EQ(OutputStore::open(corrupt, 10), nullptr);

    // A view named like the lines table makes the second migration fail on every attempt.
    auto blocked = env.root() / "blocked.sqlite";
    {
        db::Connection c(blocked);
        c.execute("CREATE VIEW output_lines AS SELECT 1");
    }
    EXPECT_THROW(OutputStore(blocked, 10), db::DatabaseError);
    db::Connection c(blocked);
    EXPECT_EQ(db::Migrator::appliedIdentifiers(c), std::vector<std::string>{"v1_create_output_runs"});
}

TEST(OutputStreamKind, RawValuesRoundTripExactly) {
    for (auto kind : {OutputStreamKind::out, OutputStreamKind::err, OutputStreamKind::sys})
        EXPECT_EQ(outputStreamKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(outputStreamKindFromRawValue("OUT"), std::nullopt);
    EXPECT_EQ(outputStreamKindFromRawValue(""), std::nullopt);
}

TEST_F(StoreFixture, RecordsRoundTripAndConstraintsHold) {
    OutputRun run = makeRun("CMD", "web", t0);
    store.beginRun(run, 5);
    EXPECT_EQ(store.run(run.runId), run);
    EXPECT_EQ(store.run("missing"), std::nullopt);
    store.dbPool().write([&](db::Connection& c) {
        EXPECT_THROW(
            c.run("INSERT INTO output_runs (run_id, display_name, source, started_at) VALUES (?, 'x', 'app', "
                  "'2026-01-01 00:00:00.000')",
                  run.runId),
            db::DatabaseError);
        EXPECT_THROW(
            c.run("INSERT INTO output_lines (run_id, seq, stream, text) VALUES ('R', 1, 'out', 'x')"),
            db::DatabaseError);
    });
    store.finishRun(run.runId, 3, t0 + 5s);
    auto finished = store.run(run.runId);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->endedAt, t0 + 5s);
    EXPECT_EQ(finished->exitCode, 3);
    EXPECT_NO_THROW(store.finishRun("missing", 1));
}

TEST_F(StoreFixture, BeginRunLeavesAnExistingRowAlone) {
    OutputRun run = makeRun("CMD", std::nullopt, t0);
    store.beginRun(run, 1);
    store.appendLines(makeLines(run.runId, 1, 3), run.runId);
    store.finishRun(run.runId, 0, t0 + 1s);
    OutputRun again = run;
    again.startedAt = t0 + 10s;
    again.displayName = "other";
    store.beginRun(again, 1);
    auto stored = store.run(run.runId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->startedAt, t0);
    EXPECT_EQ(stored->endedAt, t0 + 1s);
    EXPECT_EQ(stored->lineCount, 3);
    EXPECT_EQ(store.lines(run.runId).size(), 3u);
}

TEST_F(StoreFixture, RetentionKeepsTheNewestRunsOfTheSameCommandOnly) {
    struct Case {
        int64_t keepRuns;
        size_t survivors;
    };
    for (Case c : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{5, 5}, Case{10, 6}}) {
        SCOPED_TRACE(c.keepRuns);
        const std::string command = platform::Uuid::random().toString();
        OutputRun other = makeRun("OTHER", std::nullopt, t0), adHoc = makeRun(std::nullopt, command, t0);
        store.beginRun(other, 100);
        store.beginRun(adHoc, 100); // an ad-hoc run whose slug happens to equal the command id
        std::vector<OutputRun> runs;
        for (int i = 0; i < 6; ++i) {
            runs.push_back(makeRun(command, command, t0 + std::chrono::seconds(i)));
            store.appendLines(makeLines(runs.back().runId, 1, 2), runs.back().runId);
            store.beginRun(runs.back(), c.keepRuns);
        }
        auto kept = store.runs(command, std::nullopt, 100);
        ASSERT_EQ(kept.size(), c.survivors);
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i].runId, runs[5 - i].runId); // newest first
        for (size_t i = 0; i + c.survivors < 6; ++i)
            EXPECT_TRUE(store.lines(runs[i].runId).empty()) << "lines of a removed run stay";
        EXPECT_TRUE(store.run(other.runId));
        EXPECT_TRUE(store.run(adHoc.runId));
    }
}

TEST_F(StoreFixture, RetentionOrdersTiesByInsertionAndMayRemoveTheNewRunItself) {
    OutputRun first = makeRun("C", std::nullopt, t0), second = makeRun("C", std::nullopt, t0);
    store.beginRun(first, 1);
    store.beginRun(second, 1);
    EXPECT_FALSE(store.run(first.runId));
    EXPECT_TRUE(store.run(second.runId));

    OutputRun late = makeRun("C", std::nullopt, t0 + 10s), early = makeRun("C", std::nullopt, t0 - 10s);
    store.beginRun(late, 2);
    store.beginRun(early, 2); // older than the two kept runs: gone at once
    EXPECT_FALSE(store.run(early.runId));
    EXPECT_EQ(store.runs("C", std::nullopt, 10).size(), 2u);
}

TEST_F(StoreFixture, RetentionInTwoStepsKeepsTheNewRunsLinesAndDropsTheOldestWithTheirLines) {
    OutputRun old1 = makeRun("C", std::nullopt, t0), old2 = makeRun("C", std::nullopt, t0 + 1s);
    for (const OutputRun& run : {old1, old2}) {
        store.beginRun(run, 2);
        store.appendLines(makeLines(run.runId, 1, 3), run.runId);
        store.finishRun(run.runId, 0, run.startedAt + 1s);
    }
    OutputRun fresh = makeRun("C", std::nullopt, t0 + 5s);
    ASSERT_TRUE(store.insertRun(fresh));
    // Until the retention step, the new run is written beside the runs it will replace.
    store.appendLines(makeLines(fresh.runId, 1, 4), fresh.runId);
    EXPECT_EQ(store.runs("C", std::nullopt, 10).size(), 3u);
    store.applyRetention(fresh, 2);
    EXPECT_FALSE(store.run(old1.runId));
    EXPECT_TRUE(store.lines(old1.runId).empty());
    EXPECT_TRUE(store.run(old2.runId));
    EXPECT_EQ(store.lines(fresh.runId).size(), 4u);

    // A run id that has a row already is left alone, as beginRun leaves it.
    OutputRun again = fresh;
    again.displayName = "other";
    EXPECT_FALSE(store.insertRun(again));
    EXPECT_EQ(store.run(fresh.runId)->displayName, "web");
}

TEST_F(StoreFixture, AdHocRetentionTouchesOnlyRunsWithoutACommandAndRunsWithNeitherStay) {
    OutputRun saved = makeRun("C", "api", t0);
    store.beginRun(saved, 5);
    OutputRun a = makeRun(std::nullopt, "api", t0 + 1s), b = makeRun(std::nullopt, "api", t0 + 2s);
    store.beginRun(a, 1);
    store.beginRun(b, 1);
    EXPECT_TRUE(store.run(saved.runId));
    EXPECT_FALSE(store.run(a.runId));
    auto adHoc = store.runs(std::nullopt, "api", 10);
    ASSERT_EQ(adHoc.size(), 1u);
    EXPECT_EQ(adHoc[0].runId, b.runId);
    // With both given the command id decides; with neither nothing is listed.
    EXPECT_EQ(store.runs("C", "api", 10).size(), 1u);
    EXPECT_TRUE(store.runs(std::nullopt, std::nullopt, 10).empty());

    OutputRun x = makeRun(std::nullopt, std::nullopt, t0), y = makeRun(std::nullopt, std::nullopt, t0 + 1s);
    store.beginRun(x, 1);
    store.beginRun(y, 1);
    EXPECT_TRUE(store.run(x.runId));
    EXPECT_TRUE(store.run(y.runId));
}

TEST(OutputStoreLines, AppendTrimsTheLowestLinesToTheCap) {
    TempEnvironment env;
    OutputStore store(env.root() / "o.sqlite", 100);
    OutputRun run = makeRun("C", std::nullopt, t0);
    store.beginRun(run, 1);
    store.appendLines(makeLines(run.runId, 1, 90), run.runId);
    store.appendLines(makeLines(run.runId, 91, 110), run.runId);
    auto lines = store.lines(run.runId);
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front().seq, 11);
    EXPECT_EQ(lines.back().seq, 110);
    EXPECT_EQ(store.run(run.runId)->lineCount, 100);
    EXPECT_EQ(store.nextSeq(run.runId), 111);

    // Replacing stored lines still counts them, and the trim follows the count.
    store.appendLines(makeLines(run.runId, 101, 110, "again"), run.runId);
    lines = store.lines(run.runId);
    EXPECT_EQ(lines.size(), 90u);
    EXPECT_EQ(lines.front().seq, 21);
    EXPECT_EQ(lines.back().text, "again110");
    EXPECT_EQ(store.run(run.runId)->lineCount, 100);

    // A store opened with a lower cap trims on the next batch, even an empty one: the count (100) is
    // 50 over, so the 50 lowest of the 90 stored lines go.
    OutputStore lower(env.root() / "o.sqlite", 50);
    lower.appendLines(std::vector<OutputLineRecord>{}, run.runId);
    EXPECT_EQ(lower.lines(run.runId).size(), 40u);
    EXPECT_EQ(lower.run(run.runId)->lineCount, 50);

    // Lines of a run without a row are stored and counted nowhere.
    lower.appendLines(makeLines("NOROW", 1, 60), "NOROW");
    EXPECT_EQ(lower.lines("NOROW").size(), 60u);
}

namespace {

// The per-run cap as a list of steps: insert (or replace) every line, add the batch size to the count,
// then delete the lowest lines by which the count exceeds the cap (all of them when fewer are stored).
struct CappedRunModel {
    int64_t cap;
    int64_t lineCount = 0;
    std::map<int64_t, std::string> lines;

    void append(const std::vector<OutputLineRecord>& batch) {
        for (const auto& line : batch)
            lines[line.seq] = line.text;
        lineCount += static_cast<int64_t>(batch.size());
        for (int64_t excess = lineCount - cap; excess > 0 && !lines.empty(); --excess)
            lines.erase(lines.begin());
        lineCount = std::min(lineCount, cap);
    }
};

std::vector<OutputLineRecord> linesIn(std::vector<int64_t> order, const std::string& runId,
                                      const std::string& text) {
    std::vector<OutputLineRecord> lines;
    for (int64_t seq : order)
        lines.push_back({runId, seq, t0, "out", text + std::to_string(seq)});
    return lines;
}

// Lines 1..upTo of a run, stored as one batch and in the model.
void storeFirstLines(OutputStore& store, const std::string& runId, CappedRunModel& model, int64_t upTo) {
    if (upTo <= 0) return;
    auto first = makeLines(runId, 1, upTo, "a");
    store.appendLines(first, runId);
    model.append(first);
}

// A store capped at 100 lines a run, with one run and its first lines stored.
struct CappedStore {
    TempEnvironment env;
    OutputStore store{env.root() / "o.sqlite", 100};
    OutputRun run = makeRun("C", std::nullopt, t0);
    CappedRunModel model{100, 0, {}};

    explicit CappedStore(int64_t storedUpTo) {
        store.beginRun(run, 1);
        storeFirstLines(store, run.runId, model, storedUpTo);
    }
};

void expectStoredAsModelled(OutputStore& store, const std::string& runId, const CappedRunModel& model) {
    std::vector<std::pair<int64_t, std::string>> stored;
    for (const auto& line : store.lines(runId))
        stored.emplace_back(line.seq, line.text);
    const std::vector<std::pair<int64_t, std::string>> expected(model.lines.begin(), model.lines.end());
    EXPECT_EQ(stored, expected);
}

} // namespace

TEST(OutputStoreLines, ABatchLargerThanTheCapLeavesWhatInsertingEveryLineWouldLeave) {
    // Lines the cap deletes at once are not inserted; whatever the stored lines and the count, the run
    // ends as the plain insert-then-trim steps leave it.
    std::vector<int64_t> downwards;
    for (int64_t seq = 250; seq >= 31; --seq)
        downwards.push_back(seq);
    struct Case {
        const char* name;
        int64_t storedUpTo;              // lines 1..storedUpTo stored first, one batch
        std::optional<int64_t> setCount; // line_count forced to this afterwards
        std::vector<OutputLineRecord> batch;
    };
    const std::vector<Case> cases = {
        {"empty run, 250 lines", 0, std::nullopt, makeLines("", 1, 250, "b")},
        {"30 stored, 220 more", 30, std::nullopt, makeLines("", 31, 250, "b")},
        {"100 stored, 101 more", 100, std::nullopt, makeLines("", 101, 201, "b")},
        {"overlapping numbers", 30, std::nullopt, makeLines("", 20, 250, "b")},
        {"out of order", 30, std::nullopt, linesIn(downwards, "", "b")},
        {"count above the stored lines", 30, 400, makeLines("", 31, 180, "b")},
        {"count above, small batch", 30, 300, makeLines("", 31, 40, "b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CappedStore capped(c.storedUpTo);
        auto& [env, store, run, model] = capped;
        if (c.setCount) {
            store.dbPool().write([&](db::Connection& db) {
                db.run("UPDATE output_runs SET line_count = ? WHERE run_id = ?", *c.setCount, run.runId);
            });
            model.lineCount = *c.setCount;
        }
        store.appendLines(c.batch, run.runId);
        model.append(c.batch);

        expectStoredAsModelled(store, run.runId, model);
        EXPECT_EQ(store.run(run.runId)->lineCount, model.lineCount);
    }
}

TEST(OutputStoreLines, PassedOverLinesCountAsWrittenAndTrimmedAtOnce) {
    // A writer that leaves out lines numbered between the stored ones and its batch: the run ends as if
    // it had written them all, and the call reports every line the cap removed.
    struct Case {
        const char* name;
        int64_t storedUpTo; // lines 1..storedUpTo stored first
        int64_t passedOver; // lines storedUpTo+1.. left out
        int64_t batchSize;  // the batch that follows them
    };
    const std::vector<Case> cases = {
        {"stored lines, a batch of exactly the cap", 80, 150, 100},
        {"empty run", 0, 30, 100},
        {"a batch over the cap", 40, 10, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CappedStore capped(c.storedUpTo);
        auto& [env, store, run, model] = capped;
        const int64_t from = c.storedUpTo + c.passedOver + 1;
        const auto batch = makeLines("", from, from + c.batchSize - 1, "b");
        std::vector<OutputLineView> views;
        for (const auto& line : batch)
            views.push_back(OutputLineView::of(line));
        const int64_t removed = store.appendLines(views, run.runId, c.passedOver);
        model.append(makeLines("", c.storedUpTo + 1, from - 1, "x"));
        model.append(batch);

        expectStoredAsModelled(store, run.runId, model);
        EXPECT_EQ(store.run(run.runId)->lineCount, 100);
        EXPECT_EQ(removed, c.storedUpTo + c.passedOver + c.batchSize - 100);
    }
}

TEST_F(StoreFixture, ALargeBatchKeepsEveryLinesOwnValues) {
    // Rows are written many to a statement: each must keep its own date (made once per second, with its
    // milliseconds), stream, text and run, and a number repeated later in the batch replaces the earlier
    // line, as row-by-row inserts would.
    OutputRun run = makeRun("C", std::nullopt, t0);
    store.beginRun(run, 1);
    std::vector<OutputLineRecord> batch;
    std::map<int64_t, OutputLineRecord> expected, other;
    for (int64_t seq = 1; seq <= 1171; ++seq) {
        const Timestamp ts = t0 + std::chrono::milliseconds(seq * 7 + (seq % 3) * 1000);
        const std::string text = seq % 5 == 0 ? "" : "l\u00e9gne " + std::to_string(seq);
        const bool elsewhere = seq % 97 == 0;
        OutputLineRecord line{elsewhere ? "OTHER" : "", seq, ts, seq % 2 ? "out" : "err", text};
        batch.push_back(line);
        line.runId = elsewhere ? "OTHER" : run.runId;
        (elsewhere ? other : expected)[seq] = line;
    }
    OutputLineRecord again{"", 1000, t0 + 1h, "sys", "again"};
    batch.push_back(again);
    again.runId = run.runId;
    expected[1000] = again;
    store.appendLines(batch, run.runId);

    std::vector<OutputLineRecord> want, wantOther;
    for (const auto& [seq, line] : expected)
        want.push_back(line);
    for (const auto& [seq, line] : other)
        wantOther.push_back(line);
    EXPECT_EQ(store.lines(run.runId), want);
    EXPECT_EQ(store.lines("OTHER"), wantOther);
    EXPECT_EQ(store.run(run.runId)->lineCount, static_cast<int64_t>(batch.size()));
}

TEST_F(StoreFixture, ReadsLinesWithCursorTimeAndTail) {
    OutputRun run = makeRun("C", std::nullopt, t0);
    store.beginRun(run, 1);
    EXPECT_EQ(store.nextSeq(run.runId), 1);
    std::vector<OutputLineRecord> lines;
    for (int64_t seq = 1; seq <= 20; ++seq)
        lines.push_back({run.runId, seq, t0 + std::chrono::seconds(seq), seq % 2 ? "out" : "err", "l"});
    store.appendLines(lines, run.runId);
    EXPECT_EQ(store.nextSeq(run.runId), 21);
    EXPECT_EQ(store.lines(run.runId), lines);
    EXPECT_EQ(seqs(store.lines(run.runId, 10, std::nullopt, 3)), (std::vector<int64_t>{18, 19, 20}));
    EXPECT_TRUE(store.lines(run.runId, std::nullopt, std::nullopt, 0).empty());
    EXPECT_EQ(seqs(store.lines(run.runId, 17)), (std::vector<int64_t>{18, 19, 20}));
    EXPECT_EQ(seqs(store.lines(run.runId, std::nullopt, t0 + 19s)), (std::vector<int64_t>{19, 20}));
    EXPECT_EQ(seqs(store.lines(run.runId, std::nullopt, std::nullopt, 2)), (std::vector<int64_t>{19, 20}));
}

TEST_F(StoreFixture, SizeCapRemovesOrphanedLinesThenJustEnoughOfTheOldestFinishedRuns) {
    const std::string blob(4000, 'x');
    std::vector<OutputRun> runs;
    for (int i = 0; i < 40; ++i) {
        runs.push_back(makeRun("C" + std::to_string(i), std::nullopt, t0 + std::chrono::seconds(i)));
        store.beginRun(runs.back(), 1);
        store.appendLines(makeLines(runs.back().runId, 1, 25, blob), runs.back().runId);
        if (i != 0) store.finishRun(runs.back().runId, 0); // the oldest run stays open
    }
    store.appendLines(makeLines("ORPHAN", 1, 250, blob), "ORPHAN");
    store.enforceSizeCap(OutputStore::sizeLimitBytes); // far under: nothing happens
    EXPECT_EQ(store.lines("ORPHAN").size(), 250u);

    // Exactly at the limit nothing is deleted.
    int64_t size = store.totalFileSize();
    store.enforceSizeCap(size);
    EXPECT_EQ(store.lines("ORPHAN").size(), 250u);

    // The orphaned lines are about a fifth of the data: removing them is enough.
    store.enforceSizeCap(size - size / 10);
    EXPECT_TRUE(store.lines("ORPHAN").empty());
    EXPECT_EQ(count(store, "SELECT count(*) FROM output_runs"), 40);
    EXPECT_LE(store.totalFileSize(), size - size / 10);

    // Half the size again: the oldest finished runs go, a pass of 25 at a time, and the open one stays.
    size = store.totalFileSize();
    store.enforceSizeCap(size / 2);
    EXPECT_LE(store.totalFileSize(), size / 2);
    EXPECT_TRUE(store.run(runs[0].runId));
    EXPECT_FALSE(store.run(runs[1].runId));
    EXPECT_FALSE(store.run(runs[25].runId));
    EXPECT_TRUE(store.run(runs[26].runId)) << "the cap deleted more runs than one pass";

    // Only open runs left over the limit: the cap stops.
    store.enforceSizeCap(1);
    EXPECT_EQ(count(store, "SELECT count(*) FROM output_runs"), 1);
    EXPECT_TRUE(store.run(runs[0].runId));
}

TEST_F(StoreFixture, ARunLongerThanTheSizeCapLosesOnlyItsOldestLinesAndReusesTheirSpace) {
    // 32 MiB of 1000-byte lines through a 16 MiB cap, checked after every batch as the writer does.
    constexpr int64_t limit = 16 * 1048576;
    constexpr int64_t batch = 256;
    const std::string text(1000, 'x');
    OutputRun run = makeRun("C", std::nullopt, t0);
    store.beginRun(run, 1);
    int64_t dropped = 0, firstTrim = 0, largestTrim = 0, largestDatabase = 0, largestTotal = 0;
    for (int64_t from = 1; from <= 128 * batch; from += batch) {
        store.appendLines(makeLines(run.runId, from, from + batch - 1, text), run.runId);
        const OutputStore::SizeTrim trim = store.keepUnderSizeCap(run.runId, limit);
        if (dropped > 0)
            largestTrim = std::max(largestTrim, trim.droppedLines);
        else
            firstTrim = trim.droppedLines;
        dropped += trim.droppedLines;
        if (trim.droppedLines > 0) {
            EXPECT_EQ(trim.lastSeq, dropped);
        }
        largestDatabase = std::max(largestDatabase, OutputStore::fileSize(path));
        largestTotal = std::max(largestTotal, store.totalFileSize());
    }
    // The lowest lines went, every one of them reported, the newest stayed.
    const int64_t stored = count(store, "SELECT count(*) FROM output_lines");
    EXPECT_EQ(stored + dropped, 128 * batch);
    EXPECT_EQ(count(store, "SELECT min(seq) FROM output_lines"), dropped + 1);
    EXPECT_EQ(store.run(run.runId)->lineCount, stored);
    // The cap is used, not undercut: the lines' texts take at least two fifths of it (the pages, the index
    // and the log count too).
    EXPECT_GE(stored * static_cast<int64_t>(text.size()), limit * 2 / 5);
    // Small steps: the first trim takes the files a tenth below the cap, and each later one a few
    // batches, not a tenth of the cap again and again.
    EXPECT_LE(firstTrim, limit / 10 / static_cast<int64_t>(text.size()) + batch);
    EXPECT_LE(largestTrim, 4 * batch);
    // The database file stays at the cap (freed pages take the next lines) and the files with the log
    // stay within a batch and the log's checkpoint interval of it.
    EXPECT_LE(largestDatabase, limit + 2 * batch * static_cast<int64_t>(text.size()));
    EXPECT_LE(largestTotal, limit + 2 * batch * static_cast<int64_t>(text.size()) + 5 * 1048576);
}

TEST(OutputStoreSizeCap, CountsMissingFilesAsEmpty) {
    TempEnvironment env;
    EXPECT_EQ(OutputStore::fileSize(env.root() / "absent"), 0);
    EXPECT_EQ(OutputStore::fileSize(runyard::test::writeFile(env.root() / "f", "12345")), 5);
}

TEST(OutputStorePages, NewFilesTakeLargePagesAndOlderFilesKeepTheirs) {
    TempEnvironment env;
    OutputStore fresh(env.root() / "new.sqlite", OutputStore::sharedLinesPerRunCap);
    EXPECT_EQ(count(fresh, "PRAGMA page_size"), OutputStore::pageSizeBytes);
    EXPECT_EQ(count(fresh, "PRAGMA auto_vacuum"), 2); // incremental

    const auto olderPath = env.root() / "older.sqlite";
    {
        db::Connection older(olderPath, {});
        older.execute("PRAGMA page_size = 4096");
        older.execute("CREATE TABLE kept (x)");
    }
    OutputStore older(olderPath, OutputStore::sharedLinesPerRunCap);
    EXPECT_EQ(count(older, "PRAGMA page_size"), 4096);
    OutputRun run = makeRun("C", std::nullopt, t0);
    older.beginRun(run, 1);
    older.appendLines(makeLines(run.runId, 1, 3, "line"), run.runId);
    EXPECT_EQ(count(older, "SELECT count(*) FROM output_lines"), 3);
}
