#include "shared/runtime/OutputStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "shared/db/Migrator.h"
#include "shared/runtime/RowValues.h"

namespace runyard {

namespace {

void createOutputRuns(db::Connection& c) {
    c.execute("CREATE TABLE output_runs ("
              "run_id TEXT PRIMARY KEY, "
              "command_id TEXT, "
              "slug TEXT, "
              "display_name TEXT NOT NULL, "
              "source TEXT NOT NULL, "
              "started_at DATETIME NOT NULL, "
              "ended_at DATETIME, "
              "exit_code INTEGER, "
              "line_count INTEGER NOT NULL DEFAULT 0)");
    c.execute(
        "CREATE INDEX index_output_runs_on_command_id_started_at ON output_runs (command_id, started_at)");
    c.execute("CREATE INDEX index_output_runs_on_slug_started_at ON output_runs (slug, started_at)");
}

void createOutputLines(db::Connection& c) {
    c.execute("CREATE TABLE output_lines ("
              "run_id TEXT NOT NULL, "
              "seq INTEGER NOT NULL, "
              "ts DATETIME NOT NULL, "
              "stream TEXT NOT NULL, "
              "text TEXT NOT NULL, "
              "PRIMARY KEY (run_id, seq))");
}

OutputRun decodeRun(const db::Statement& s) {
    OutputRun run;
    run.runId = s.text("run_id");
    run.commandId = s.optionalText("command_id");
    run.slug = s.optionalText("slug");
    run.displayName = s.text("display_name");
    run.source = s.text("source");
    run.startedAt = rows::date(s, "started_at");
    run.endedAt = rows::optionalDate(s, "ended_at");
    if (auto code = s.optionalInt64("exit_code")) run.exitCode = static_cast<int32_t>(*code);
    run.lineCount = s.int64("line_count");
    return run;
}

std::string placeholders(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += i ? ",?" : "?";
    return text;
}

std::vector<std::string> fetchRunIds(db::Statement& s) {
    std::vector<std::string> ids;
    while (s.step())
        ids.push_back(s.textAt(0));
    s.reset();
    return ids;
}

void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    int rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK) throw db::DatabaseError(rc & 0xFF, sqlite3_errstr(rc));
}

// Inserts of 1024, 128, 16 and 1 rows: a batch is written with the largest that fit, so a few
// statements are prepared once per connection and at most 15 rows go one by one.
struct InsertGroup {
    size_t rows;
    std::string sql;
};

std::vector<InsertGroup> makeInsertGroups() {
    std::vector<InsertGroup> groups;
    for (size_t rows : {1024, 128, 16, 1}) {
        std::string sql = "INSERT OR REPLACE INTO output_lines (run_id, seq, ts, stream, text) VALUES ";
        for (size_t i = 0; i < rows; ++i)
            sql += i ? ",(?,?,?,?,?)" : "(?,?,?,?,?)";
        groups.push_back(InsertGroup{rows, std::move(sql)});
    }
    return groups;
}

constexpr int parametersPerRow = 5;

// The largest group of at most `remaining` rows whose parameters the connection allows.
const InsertGroup& insertGroupFor(db::Connection& c, size_t remaining) {
    static const std::vector<InsertGroup> groups = makeInsertGroups();
    const auto allowed = static_cast<size_t>(sqlite3_limit(c.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
    for (const InsertGroup& group : groups)
        if (group.rows <= remaining && group.rows * parametersPerRow <= allowed) return group;
    return groups.back();
}

// The stored text of dates, made once per second: lines of a batch mostly share their second.
class StoredDateText {
  public:
    std::string_view format(Timestamp time) {
        const auto second = std::chrono::floor<std::chrono::seconds>(time);
        if (!valid_ || second != second_) {
            text_ = platform::formatStoredDate(second);
            second_ = second;
            valid_ = text_.size() == 23;
            if (!valid_) return text_ = platform::formatStoredDate(time); // years beyond four digits
        }
        int millisecond = static_cast<int>((time - second).count());
        text_[20] = static_cast<char>('0' + millisecond / 100);
        text_[21] = static_cast<char>('0' + millisecond / 10 % 10);
        text_[22] = static_cast<char>('0' + millisecond % 10);
        return text_;
    }

  private:
    std::string text_;
    std::chrono::sys_seconds second_{};
    bool valid_ = false;
};

} // namespace

std::string_view rawValue(OutputStreamKind kind) {
    switch (kind) {
    case OutputStreamKind::out:
        return "out";
    case OutputStreamKind::err:
        return "err";
    case OutputStreamKind::sys:
        return "sys";
    }
    return "out";
}

std::optional<OutputStreamKind> outputStreamKindFromRawValue(std::string_view raw) {
    if (raw == "out") return OutputStreamKind::out;
    if (raw == "err") return OutputStreamKind::err;
    if (raw == "sys") return OutputStreamKind::sys;
    return std::nullopt;
}

OutputStore::OutputStore(const std::filesystem::path& databasePath, int64_t linesPerRunCap)
    : databasePath_(databasePath), linesPerRunCap_(linesPerRunCap >= 2 ? linesPerRunCap : 1) {
    db::DatabaseConfiguration configuration;
    configuration.open.busyTimeoutMs = 5000;
    configuration.prepareConnection = [](db::Connection& c) {
        // The last connection to close does not checkpoint: a process that has just written a burst
        // would otherwise copy the whole log into the file and wait for the disk on its way out. The
        // log stays beside the file (bounded by the checkpoint threshold) and the next writer's
        // checkpoints take it in.
        sqlite3_db_config(c.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // File-level settings are made only while the file has no table yet: a new file then frees pages
        // incrementally, which the size cap relies on. On a file that has tables the pragma would commit
        // page 1, so every open (a query too) would take the write lock; such a file keeps its mode.
        try {
            if (c.scalarInt("SELECT count(*) FROM sqlite_master").value_or(0) == 0) {
                c.execute("PRAGMA page_size = " + std::to_string(pageSizeBytes));
                c.execute("PRAGMA auto_vacuum = INCREMENTAL");
            }
        } catch (const std::exception&) {
        }
    };
    dbPool_ = std::make_unique<db::DatabasePool>(databasePath_, configuration);
    dbPool_->writeWithoutTransaction([](db::Connection& c) {
        // Connection settings of the writer (nothing is written to the file). The store is a log: a
        // commit reaches the disk at the next checkpoint, so the last batches before a power failure may
        // be lost, but the file stays sound (only checkpoints sync). The log is cut back to a bounded
        // size after checkpoints, as the size cap counts it.
        c.execute("PRAGMA synchronous = NORMAL");
        // A statement that writes many rows keeps the pages it changes, to undo itself on an error, in a
        // temporary journal: in memory, not a file.
        c.execute("PRAGMA temp_store = MEMORY");
        c.execute("PRAGMA journal_size_limit = " + std::to_string(walSizeLimitBytes));
        // Checkpoints come after about 4 MiB of log, whatever the file's page size.
        const int64_t pageSize = c.scalarInt("PRAGMA page_size").value_or(4096);
        c.execute("PRAGMA wal_autocheckpoint = " +
                  std::to_string(std::max<int64_t>(1, checkpointLogBytes / std::max<int64_t>(pageSize, 512))));
    });
    db::Migrator migrator;
    migrator.registerMigration("v1_create_output_runs", createOutputRuns);
    migrator.registerMigration("v2_create_output_lines", createOutputLines);
    dbPool_->writeWithoutTransaction([&](db::Connection& c) {
        // Looked at first with a plain read: a file that is up to date is opened without any write.
        if (migrator.hasCompletedMigrations(c)) return;
        migrator.migrateRetrying(c);
    });
    // The write-ahead log and shared-memory files are made by SQLite; keep them as private as the
    // database itself.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path side = databasePath_;
        side += suffix;
        struct stat info {};
        if (stat(side.c_str(), &info) == 0 && (info.st_mode & 077) != 0) chmod(side.c_str(), 0600);
    }
}

OutputStore::~OutputStore() = default;

std::shared_ptr<OutputStore> OutputStore::open(const std::filesystem::path& databasePath,
                                               int64_t linesPerRunCap) {
    try {
        return std::make_shared<OutputStore>(databasePath, linesPerRunCap);
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool OutputStore::insertRun(db::Connection& c, const OutputRun& run) {
    if (c.scalarInt("SELECT 1 FROM output_runs WHERE run_id = ?", run.runId)) return false;
    c.run("INSERT INTO output_runs (run_id, command_id, slug, display_name, source, started_at, ended_at, "
          "exit_code, line_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          run.runId, run.commandId, run.slug, run.displayName, run.source, rows::bindable(run.startedAt),
          rows::bindable(run.endedAt), run.exitCode, run.lineCount);
    return true;
}

void OutputStore::deleteExpiredRuns(db::Connection& c, const OutputRun& run, int64_t keepRuns) {
    const int64_t offset = keepRuns >= 2 ? keepRuns : 1;
    std::vector<std::string> expired;
    if (run.commandId) {
        auto& s = c.cached("SELECT run_id FROM output_runs WHERE command_id = ?\n"
                           "ORDER BY started_at DESC, rowid DESC LIMIT -1 OFFSET ?");
        s.bindAll(*run.commandId, offset);
        expired = fetchRunIds(s);
    } else if (run.slug) {
        auto& s = c.cached("SELECT run_id FROM output_runs WHERE command_id IS NULL AND slug = ?\n"
                           "ORDER BY started_at DESC, rowid DESC LIMIT -1 OFFSET ?");
        s.bindAll(*run.slug, offset);
        expired = fetchRunIds(s);
    }
    deleteRuns(c, expired);
}

void OutputStore::beginRun(const OutputRun& run, int64_t keepRuns) {
    dbPool_->write([&](db::Connection& c) {
        if (insertRun(c, run)) deleteExpiredRuns(c, run, keepRuns);
    });
    enforceSizeCapQuietly();
}

bool OutputStore::insertRun(const OutputRun& run) {
    return dbPool_->write([&](db::Connection& c) { return insertRun(c, run); });
}

void OutputStore::applyRetention(const OutputRun& run, int64_t keepRuns) {
    dbPool_->write([&](db::Connection& c) { deleteExpiredRuns(c, run, keepRuns); });
    enforceSizeCapQuietly();
}

void OutputStore::enforceSizeCapQuietly() {
    try {
        enforceSizeCap(sizeLimit());
    } catch (const std::exception&) {
    }
}

void OutputStore::deleteRuns(db::Connection& c, const std::vector<std::string>& runIds) {
    // Chunked so that a long list stays under SQLite's limit on bound parameters.
    constexpr size_t chunk = 500;
    for (size_t start = 0; start < runIds.size(); start += chunk) {
        size_t count = std::min(chunk, runIds.size() - start);
        std::string list = placeholders(count);
        for (const char* table : {"output_lines", "output_runs"}) {
            db::Statement s =
                c.prepare(std::string("DELETE FROM ") + table + " WHERE run_id IN (" + list + ")");
            for (size_t i = 0; i < count; ++i)
                s.bind(static_cast<int>(i + 1), runIds[start + i]);
            s.run();
        }
    }
}

int OutputStore::deleteOrphanedLines(db::Connection& c) {
    // The run ids of the lines are visited one by one through the primary key (a seek each), so a store
    // of millions of lines is not read in full.
    int deleted = 0;
    std::optional<std::string> runId;
    auto& first = c.cached("SELECT min(run_id) FROM output_lines");
    if (first.step() && !first.isNull(0)) runId = first.textAt(0);
    first.reset();
    while (runId) {
        if (!c.scalarInt("SELECT 1 FROM output_runs WHERE run_id = ?", *runId))
            deleted += c.run("DELETE FROM output_lines WHERE run_id = ?", *runId);
        auto& next = c.cached("SELECT run_id FROM output_lines WHERE run_id > ? ORDER BY run_id LIMIT 1");
        next.bindAll(*runId);
        runId.reset();
        if (next.step()) runId = next.textAt(0);
        next.reset();
    }
    return deleted;
}

int OutputStore::deleteOldestFinishedRuns(db::Connection& c) {
    auto& s = c.cached("SELECT run_id FROM output_runs WHERE ended_at IS NOT NULL\n"
                       "ORDER BY started_at ASC LIMIT 25");
    std::vector<std::string> ids = fetchRunIds(s);
    deleteRuns(c, ids);
    return static_cast<int>(ids.size());
}

void OutputStore::compactFiles(int64_t pages) {
    // Free pages go back to the file system only at a checkpoint in WAL mode, and the log itself only
    // shrinks when truncated, so the measured size follows what was deleted.
    const std::string vacuum =
        pages > 0 ? "PRAGMA incremental_vacuum(" + std::to_string(pages) + ")" : "PRAGMA incremental_vacuum";
    dbPool_->writeWithoutTransaction([&](db::Connection& c) {
        for (const std::string& sql : {vacuum, std::string("PRAGMA wal_checkpoint(TRUNCATE)")}) {
            try {
                c.execute(sql);
            } catch (const std::exception&) {
            }
        }
    });
}

int64_t OutputStore::freeBytes(db::Connection& c) {
    return c.scalarInt("PRAGMA freelist_count").value_or(0) * c.scalarInt("PRAGMA page_size").value_or(0);
}

void OutputStore::enforceSizeCap(int64_t limit) {
    if (totalFileSize() <= limit) return;
    // Lines whose run is gone (the run was removed while its writer still wrote) belong to no run
    // that anything lists; they go first.
    int orphans = dbPool_->write([](db::Connection& c) { return deleteOrphanedLines(c); });
    if (orphans > 0) {
        compactFiles();
        if (totalFileSize() <= limit) return;
    }
    for (int pass = 0; pass < sizeCapPasses; ++pass) {
        int deleted = dbPool_->write([](db::Connection& c) { return deleteOldestFinishedRuns(c); });
        if (deleted == 0) return;
        compactFiles();
        if (totalFileSize() <= limit) return;
    }
}

int64_t OutputStore::fileSize(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    return static_cast<int64_t>(info.st_size);
}

int64_t OutputStore::totalFileSize() const {
    std::filesystem::path wal = databasePath_, shm = databasePath_;
    wal += "-wal";
    shm += "-shm";
    return fileSize(databasePath_) + fileSize(wal) + fileSize(shm);
}

void OutputStore::finishRun(const std::string& runId, int32_t exitCode) {
    finishRun(runId, exitCode, platform::now());
}

void OutputStore::finishRun(const std::string& runId, int32_t exitCode, Timestamp endedAt) {
    dbPool_->write([&](db::Connection& c) {
        c.run("UPDATE output_runs SET ended_at = ?, exit_code = ? WHERE run_id = ?", rows::bindable(endedAt),
              exitCode, runId);
    });
}

namespace {

std::vector<OutputLineView> viewsOf(std::span<const OutputLineRecord> lines) {
    std::vector<OutputLineView> views;
    views.reserve(lines.size());
    for (const OutputLineRecord& line : lines)
        views.push_back(OutputLineView::of(line));
    return views;
}

} // namespace

int64_t OutputStore::appendLines(db::Connection& c, std::span<const OutputLineRecord> lines,
                                 const std::string& runId) {
    return appendLines(c, std::span<const OutputLineView>(viewsOf(lines)), runId);
}

int64_t OutputStore::appendLines(db::Connection& c, std::span<const OutputLineView> lines,
                                 const std::string& runId, int64_t passedOver) {
    // A batch larger than the per-run cap: the lines the cap would delete right after inserting them
    // are not inserted at all.
    passedOver = std::max<int64_t>(passedOver, 0);
    const ArrivalTrim early = trimOnArrival(c, lines, runId, passedOver);
    insertLines(c, lines.subspan(static_cast<size_t>(early.skipped)), runId);
    c.run("UPDATE output_runs SET line_count = line_count + ? WHERE run_id = ?",
          static_cast<int64_t>(lines.size()) + passedOver, runId);
    int64_t count = c.scalarInt("SELECT line_count FROM output_runs WHERE run_id = ?", runId).value_or(0);
    int64_t excess = count - linesPerRunCap_ - early.removed;
    int64_t removed = early.removed;
    if (excess > 0) {
        // The `excess` lowest lines are one range of the primary key: deleted by a range, not a list
        // (all of the run's lines when it holds fewer).
        removed += c.run(
            "DELETE FROM output_lines WHERE run_id = ?1 AND seq <= coalesce((\n"
            "    SELECT seq FROM output_lines WHERE run_id = ?1 ORDER BY seq ASC LIMIT 1 OFFSET ?2 - 1\n"
            "), (SELECT max(seq) FROM output_lines WHERE run_id = ?1))",
            runId, excess);
    }
    if (count > linesPerRunCap_)
        c.run("UPDATE output_runs SET line_count = ? WHERE run_id = ?", linesPerRunCap_, runId);
    return removed;
}

bool OutputStore::removeLine(db::Connection& c, const std::string& runId, int64_t seq) {
    if (c.run("DELETE FROM output_lines WHERE run_id = ? AND seq = ?", runId, seq) == 0) return false;
    c.run("UPDATE output_runs SET line_count = max(line_count - 1, 0) WHERE run_id = ?", runId);
    return true;
}

int64_t OutputStore::removeLinesBefore(db::Connection& c, const std::string& runId, int64_t seq) {
    const int64_t removed = c.run("DELETE FROM output_lines WHERE run_id = ? AND seq < ?", runId, seq);
    if (removed > 0)
        c.run("UPDATE output_runs SET line_count = max(line_count - ?, 0) WHERE run_id = ?", removed, runId);
    return removed;
}

OutputStore::ArrivalTrim OutputStore::trimOnArrival(db::Connection& c,
                                                    std::span<const OutputLineView> lines,
                                                    const std::string& runId, int64_t passedOver) {
    // The cap deletes the `excess` lowest numbers of the run's stored lines, the passed-over lines and
    // the batch together. When the batch is numbered upwards above every stored line and `excess`
    // reaches past the stored lines, those all go (deleted here), then the passed-over lines, then the
    // batch's first lines (never inserted). The same lines remain, with the same numbers and
    // line_count, as when all are inserted first.
    const auto size = static_cast<int64_t>(lines.size()) + passedOver;
    if (size <= linesPerRunCap_) return {}; // only a batch larger than the cap can outrun the stored lines
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && lines[i].seq <= lines[i - 1].seq) return {};
        if (!lines[i].runId.empty() && lines[i].runId != std::string_view(runId)) return {};
    }
    const auto count = c.scalarInt("SELECT line_count FROM output_runs WHERE run_id = ?", runId);
    if (!count) return {}; // no run row: no cap applies
    const int64_t excess = *count + size - linesPerRunCap_;
    auto& stored = c.cached("SELECT count(*), max(seq) FROM output_lines WHERE run_id = ?");
    stored.bindAll(runId);
    int64_t storedLines = 0;
    std::optional<int64_t> highest;
    if (stored.step()) {
        storedLines = stored.isNull(0) ? 0 : stored.int64At(0);
        if (!stored.isNull(1)) highest = stored.int64At(1);
    }
    stored.reset();
    if (highest && !lines.empty() && lines.front().seq <= *highest) return {};
    if (excess <= storedLines) return {};
    if (storedLines > 0) c.run("DELETE FROM output_lines WHERE run_id = ?", runId);
    const int64_t passedOverTaken = std::min(passedOver, excess - storedLines);
    const int64_t skipped =
        std::min(static_cast<int64_t>(lines.size()), excess - storedLines - passedOverTaken);
    return {skipped, storedLines + passedOverTaken + skipped};
}

void OutputStore::insertLines(db::Connection& c, std::span<const OutputLineView> lines,
                              const std::string& runId) {
    // The rows go in groups, each one statement of many rows: within a statement SQLite keeps its
    // cursors at the end of the table and of the (run_id, seq) key, so a row is appended without a search
    // from the root, and a statement's start and end are paid once per group. The texts are bound without
    // a copy (they outlive each step), and a date's text is made once per second.
    StoredDateText dates;
    std::string dateTexts; // the group's dates back to back: bound only once all are made
    std::vector<size_t> dateEnds;
    size_t done = 0;
    while (done < lines.size()) {
        const InsertGroup& group = insertGroupFor(c, lines.size() - done);
        const std::span<const OutputLineView> rows = lines.subspan(done, group.rows);
        dateTexts.clear();
        dateEnds.clear();
        for (const OutputLineView& line : rows) {
            dateTexts += dates.format(line.ts);
            dateEnds.push_back(dateTexts.size());
        }
        db::Statement& insert = c.cached(group.sql);
        sqlite3_stmt* statement = insert.handle();
        try {
            int index = 1;
            size_t dateBegin = 0;
            for (size_t i = 0; i < rows.size(); ++i) {
                const OutputLineView& line = rows[i];
                bindText(statement, index++, line.runId.empty() ? std::string_view(runId) : line.runId);
                sqlite3_bind_int64(statement, index++, line.seq);
                bindText(statement, index++,
                         std::string_view(dateTexts).substr(dateBegin, dateEnds[i] - dateBegin));
                bindText(statement, index++, line.stream);
                bindText(statement, index++, line.text);
                dateBegin = dateEnds[i];
            }
            insert.run();
        } catch (...) {
            insert.reset();
            throw;
        }
        insert.reset();
        done += rows.size();
    }
}

OutputStore::SizeTrim OutputStore::keepUnderSizeCap(const std::string& runId, int64_t limit) {
    // The run's own lines are trimmed down to nine tenths of the cap, and only that much is deleted
    // each time, without giving the space back: the lines that follow reuse the freed pages, so a run
    // that writes for long keeps the files near the cap with small deletes instead of repeatedly
    // rebuilding the file around a large one.
    const int64_t target = limit - limit / 10;
    if (totalFileSize() <= target) return {};
    if (totalFileSize() > limit) {
        try {
            enforceSizeCap(limit);
        } catch (const std::exception&) {
        }
    } else if (dbPool_->read([](db::Connection& c) {
                   return c.scalarInt("SELECT 1 FROM output_runs WHERE ended_at IS NOT NULL LIMIT 1")
                       .has_value();
               })) {
        return {}; // under the cap, and finished runs are to go before this run's lines
    }
    SizeTrim trim = trimRunToSize(runId, target, limit);
    // Pages above the cap (the files outgrew it before this check) go back to the file system.
    const int64_t over = totalFileSize() - limit;
    if (over > 0) {
        const int64_t pageSize =
            dbPool_->read([](db::Connection& c) { return c.scalarInt("PRAGMA page_size").value_or(4096); });
        compactFiles((over + pageSize - 1) / std::max<int64_t>(pageSize, 1));
    }
    return trim;
}

OutputStore::SizeTrim OutputStore::trimRunToSize(const std::string& runId, int64_t target, int64_t limit) {
    SizeTrim trim;
    for (int round = 0; round < trimRounds; ++round) {
        // The space in use: the files less their free pages, which later lines fill first.
        bool deletedAny = dbPool_->write([&](db::Connection& c) {
            const int64_t total = totalFileSize() - freeBytes(c);
            if (total <= target) return false;
            const int64_t stored =
                c.scalarInt("SELECT line_count FROM output_runs WHERE run_id = ?", runId).value_or(0);
            if (stored <= 1) return false; // the newest line stays
            // The run's share of the file is not known; taking it as the whole file deletes too few lines
            // rather than too many, and the next round (or check) measures again. A thousandth of the
            // cap more is deleted, as pages free only once empty and the delete itself grows the log.
            const int64_t used = std::max<int64_t>(total, 1);
            const int64_t excess = total - target + limit / 1000;
            int64_t count = (stored * excess + used - 1) / used;
            count = std::clamp<int64_t>(count, 1, stored - 1);
            auto last = c.scalarInt("SELECT seq FROM output_lines WHERE run_id = ? ORDER BY seq ASC "
                                    "LIMIT 1 OFFSET ?",
                                    runId, count - 1);
            if (!last) return false;
            // Earlier drop notices among them are not lines of the run: only the lines count as dropped.
            const int64_t notices = c.scalarInt("SELECT count(*) FROM output_lines WHERE run_id = ? AND "
                                                "seq <= ? AND stream = 'sys' AND text LIKE ?",
                                                runId, *last,
                                                std::string(dropNoticePrefix) + "%" + dropNoticeSuffix)
                                        .value_or(0);
            const int deleted = c.run("DELETE FROM output_lines WHERE run_id = ? AND seq <= ?", runId, *last);
            c.run("UPDATE output_runs SET line_count = max(line_count - ?, 0) WHERE run_id = ?",
                  static_cast<int64_t>(deleted), runId);
            trim.droppedLines += deleted - notices;
            trim.lastSeq = std::max(trim.lastSeq, *last);
            return deleted > 0;
        });
        if (!deletedAny) break;
    }
    return trim;
}

int64_t OutputStore::appendLines(std::span<const OutputLineRecord> lines, const std::string& runId) {
    const std::vector<OutputLineView> views = viewsOf(lines);
    return appendLines(std::span<const OutputLineView>(views), runId);
}

int64_t OutputStore::appendLines(std::span<const OutputLineView> lines, const std::string& runId,
                                 int64_t passedOver) {
    return dbPool_->write([&](db::Connection& c) { return appendLines(c, lines, runId, passedOver); });
}

int64_t OutputStore::nextSeq(const std::string& runId) {
    return dbPool_->read([&](db::Connection& c) {
        auto max = c.scalarInt("SELECT MAX(seq) FROM output_lines WHERE run_id = ?", runId);
        return max ? *max + 1 : 1;
    });
}

std::optional<OutputRun> OutputStore::run(const std::string& runId) {
    return dbPool_->read([&](db::Connection& c) -> std::optional<OutputRun> {
        auto& s = c.cached("SELECT * FROM output_runs WHERE run_id = ?");
        s.bindAll(runId);
        std::optional<OutputRun> result;
        if (s.step()) result = decodeRun(s);
        s.reset();
        return result;
    });
}

std::vector<OutputRun> OutputStore::runs(const std::optional<std::string>& commandId,
                                         const std::optional<std::string>& slug, int64_t limit) {
    if (!commandId && !slug) return {};
    return dbPool_->read([&](db::Connection& c) {
        db::Statement* s;
        if (commandId) {
            s = &c.cached("SELECT * FROM output_runs WHERE command_id = ? ORDER BY started_at DESC, rowid "
                          "DESC LIMIT ?");
            s->bindAll(*commandId, limit);
        } else {
            s = &c.cached("SELECT * FROM output_runs WHERE command_id IS NULL AND slug = ? "
                          "ORDER BY started_at DESC, rowid DESC LIMIT ?");
            s->bindAll(*slug, limit);
        }
        std::vector<OutputRun> result;
        while (s->step())
            result.push_back(decodeRun(*s));
        s->reset();
        return result;
    });
}

std::vector<OutputLineRecord> OutputStore::lines(const std::string& runId, std::optional<int64_t> afterSeq,
                                                 std::optional<Timestamp> since,
                                                 std::optional<int64_t> tail) {
    std::vector<OutputLineRecord> result;
    visitLines(runId, afterSeq, since, tail, [&](const OutputLineView& line) { result.push_back(line.record()); });
    return result;
}

void OutputStore::visitLines(const std::string& runId, std::optional<int64_t> afterSeq,
                             std::optional<Timestamp> since, std::optional<int64_t> tail,
                             const std::function<void(const OutputLineView&)>& visit) {
    std::string sql = "SELECT * FROM output_lines WHERE run_id = ?";
    if (afterSeq) sql += " AND seq > ?";
    if (since) sql += " AND ts >= ?";
    sql += tail ? " ORDER BY seq DESC LIMIT ?" : " ORDER BY seq ASC";
    dbPool_->read([&](db::Connection& c) {
        auto& s = c.cached(sql);
        // A statement left stepping would hold its read open: it is reset however the reading ends.
        struct Reset {
            db::Statement& statement;
            ~Reset() { statement.reset(); }
        } reset{s};
        int index = 1;
        s.bind(index++, runId);
        if (afterSeq) s.bind(index++, *afterSeq);
        if (since) s.bind(index++, rows::bindable(*since));
        if (tail) s.bind(index++, *tail);
        // Rows are read by the thousand: their columns are looked up once. The run id is the one
        // asked for (compared as bytes), so it is not decoded again.
        const int seqColumn = s.columnIndex("seq"), tsColumn = s.columnIndex("ts"),
                  streamColumn = s.columnIndex("stream"), textColumn = s.columnIndex("text");
        const auto row = [&] {
            return OutputLineView{runId, s.int64At(seqColumn), rows::dateAt(s, tsColumn, "ts"),
                                  s.textViewAt(streamColumn), s.textViewAt(textColumn)};
        };
        if (!tail) {
            while (s.step())
                visit(row());
            return;
        }
        // The newest come first: they are kept, then given oldest first.
        std::vector<OutputLineRecord> newestFirst;
        while (s.step())
            newestFirst.push_back(row().record());
        for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it)
            visit(OutputLineView::of(*it));
    });
}

} // namespace runyard
