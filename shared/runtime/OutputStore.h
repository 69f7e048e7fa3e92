#pragma once
// The output store: captured output of runs in "output.sqlite" (tables output_runs and output_lines),
// opened through a write-ahead-log pool. Safe to use from any thread.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/db/DatabasePool.h"
#include "shared/platform/Dates.h"

namespace runyard {

using platform::Timestamp;

// The kind of a captured line; its raw value is what the `stream` column holds.
enum class OutputStreamKind { out, err, sys };

// "out", "err" or "sys".
std::string_view rawValue(OutputStreamKind kind);
// The kind for exactly "out", "err" or "sys"; none for any other text.
std::optional<OutputStreamKind> outputStreamKindFromRawValue(std::string_view raw);

// One row of output_runs.
struct OutputRun {
    std::string runId;                    // run_id: upper-case UUID text, also the registry instance id
    std::optional<std::string> commandId; // command_id: saved command id; none for an ad-hoc command
    std::optional<std::string> slug;      // slug: the tool's name for the command; none in app runs
    std::string displayName;              // display_name
    std::string source;                   // source: "app" or "cli"
    Timestamp startedAt{};                // started_at
    std::optional<Timestamp> endedAt;     // ended_at: none while the run is open
    std::optional<int32_t> exitCode;      // exit_code: none until the run is finished
    int64_t lineCount = 0;                // line_count

    bool operator==(const OutputRun&) const = default;
};

// One row of output_lines.
struct OutputLineRecord {
    std::string runId;  // run_id
    int64_t seq = 0;    // seq: line number within the run
    Timestamp ts{};     // ts: when the line was captured
    std::string stream; // stream: "out", "err" or "sys"
    std::string text;   // text: without its terminator

    bool operator==(const OutputLineRecord&) const = default;
};

// A line to write, whose texts belong to the caller (a record, or a reader's buffer) until the store
// returns: nothing is copied to bind them.
struct OutputLineView {
    std::string_view runId;  // run_id: empty for the run given to appendLines
    int64_t seq = 0;         // seq
    Timestamp ts{};          // ts
    std::string_view stream; // stream: "out", "err" or "sys"
    std::string_view text;   // text

    static OutputLineView of(const OutputLineRecord& line) {
        return OutputLineView{line.runId, line.seq, line.ts, line.stream, line.text};
    }
    // A copy that outlives the row it was read from.
    OutputLineRecord record() const {
        return OutputLineRecord{std::string(runId), seq, ts, std::string(stream), std::string(text)};
    }
};

class OutputStore {
  public:
    static constexpr int64_t sharedLinesPerRunCap = 100000;
    static constexpr int64_t sizeLimitBytes = 209715200; // 200 MiB: database plus its -wal and -shm
    static constexpr int runsDeletedPerSizeCapPass = 25;
    static constexpr int sizeCapPasses = 12;
    // The write-ahead log is cut back to this size after a checkpoint.
    static constexpr int64_t walSizeLimitBytes = 16 * 1048576;
    // A new file's pages: large pages make appending lines cheaper (fewer pages to split and log per
    // line). A file made with another page size keeps it.
    static constexpr int64_t pageSizeBytes = 16384;
    static constexpr int64_t checkpointLogBytes = 4 * 1048576;
    // Rounds of deleting a run's oldest lines when the run alone keeps the files over the size cap.
    static constexpr int trimRounds = 8;
    // The drop notice of the output writer: this prefix, the number of lines, this suffix.
    static constexpr const char* dropNoticePrefix = "\u2026 ";
    static constexpr const char* dropNoticeSuffix =
        " line(s) dropped \u2014 output arrived faster than it could be stored";

    // Opens (creating when missing) and migrates the store. A cap below 1 is stored as 1.
    // Throws db::DatabaseError (or std::exception) when the file cannot be opened or migrated.
    OutputStore(const std::filesystem::path& databasePath, int64_t linesPerRunCap);
    ~OutputStore();
    OutputStore(const OutputStore&) = delete;
    OutputStore& operator=(const OutputStore&) = delete;

    // The same, but null instead of an exception.
    static std::shared_ptr<OutputStore> open(const std::filesystem::path& databasePath,
                                             int64_t linesPerRunCap);

    // <runtime directory>/output.sqlite, resolved (and the directory created) once per process.
    static const std::filesystem::path& defaultPath();
    // The process's one store on defaultPath() with a cap of 100000 lines per run; opened on first use;
    // null for the whole process when that failed. Defined in RuntimeDirectory.cpp.
    static std::shared_ptr<OutputStore> shared();

    // Inserts the run unless a row with its id exists (then nothing changes), deletes the same
    // command's runs beyond the newest `keepRuns` (at least 1), all in one transaction; then applies the
    // size cap, ignoring its errors. Throws when the transaction fails.
    void beginRun(const OutputRun& run, int64_t keepRuns);
    // beginRun in two steps, for a caller that starts its command between them: the first inserts the
    // run unless a row with its id exists (true when it inserted it); the second, which may run on
    // another thread while the run is written, deletes the same command's runs beyond the newest
    // `keepRuns` in one transaction and then applies the size cap, ignoring its errors. Deleting a long
    // run's lines takes tens of milliseconds, which a run need not wait for. Both throw when their
    // transaction fails.
    bool insertRun(const OutputRun& run);
    // The same inside the caller's write transaction on dbPool().
    static bool insertRun(db::Connection& writer, const OutputRun& run);
    void applyRetention(const OutputRun& run, int64_t keepRuns);
    // The size cap of sizeLimit(), its errors ignored.
    void enforceSizeCapQuietly();

    // Sets ended_at (now, or `endedAt`) and exit_code; a run id without a row is no error.
    void finishRun(const std::string& runId, int32_t exitCode);
    void finishRun(const std::string& runId, int32_t exitCode, Timestamp endedAt);

    // Inside the caller's write transaction on dbPool(): writes the lines (insert or replace by
    // run_id + seq), adds their number to the run's line_count and trims the run's lowest lines to the
    // per-run cap (lines of a batch larger than the cap that the trim would remove at once are not
    // inserted; what remains is the same). A line whose runId is empty is written under `runId`.
    // `passedOver` counts lines numbered between the stored ones and the batch that the caller left out
    // because the batch alone fills the cap: they count as written and trimmed at once. Returns how many
    // lines the cap removed (stored, passed over or not inserted). Throws at the first failing statement.
    int64_t appendLines(db::Connection& writer, std::span<const OutputLineView> lines,
                        const std::string& runId, int64_t passedOver = 0);
    int64_t appendLines(db::Connection& writer, std::span<const OutputLineRecord> lines,
                        const std::string& runId);
    // Inside the caller's write transaction: deletes the run's line `seq` and takes it off the run's
    // line_count; false when there is no such line.
    static bool removeLine(db::Connection& writer, const std::string& runId, int64_t seq);
    // The same for every line of the run numbered below `seq`; returns how many went.
    static int64_t removeLinesBefore(db::Connection& writer, const std::string& runId, int64_t seq);
    // appendLines in a write transaction of its own.
    int64_t appendLines(std::span<const OutputLineView> lines, const std::string& runId,
                        int64_t passedOver = 0);
    int64_t appendLines(std::span<const OutputLineRecord> lines, const std::string& runId);

    // What keepUnderSizeCap removed of a run: lines (not counting earlier drop notices), and the
    // highest seq removed (0 when nothing was).
    struct SizeTrim {
        int64_t droppedLines = 0;
        int64_t lastSeq = 0;
    };
    // Called while a run is being written: when the database files are over `limit`, applies the size
    // cap (oldest finished runs first); when that is not enough, or once the files are past nine tenths
    // of `limit` with no finished run left, deletes the run's own oldest lines until the space in use
    // (the files less their free pages, which later lines reuse) is under nine tenths of `limit` (the
    // newest line stays), and gives back the pages above `limit`. Throws when a delete fails.
    SizeTrim keepUnderSizeCap(const std::string& runId, int64_t limit);

    // One more than the run's highest stored seq; 1 when it has no lines.
    int64_t nextSeq(const std::string& runId);

    // The run's row, or none.
    std::optional<OutputRun> run(const std::string& runId);

    // Runs of a saved command (commandId set; slug then unused), else the runs without a command id of
    // an ad-hoc slug, else nothing; newest first (started_at, then insertion), at most `limit`.
    std::vector<OutputRun> runs(const std::optional<std::string>& commandId,
                                const std::optional<std::string>& slug, int64_t limit);

    // The run's lines in ascending seq: only seq > afterSeq, only ts >= since, and with `tail` only the
    // last `tail` matching lines.
    std::vector<OutputLineRecord> lines(const std::string& runId,
                                        std::optional<int64_t> afterSeq = std::nullopt,
                                        std::optional<Timestamp> since = std::nullopt,
                                        std::optional<int64_t> tail = std::nullopt);
    // The same lines, each handed to `visit` as it is read, in the same one read: nothing is kept. A
    // view lasts for its call only; its run id is `runId` (the rows' own is not decoded again).
    // `visit` must not use the store.
    void visitLines(const std::string& runId, std::optional<int64_t> afterSeq, std::optional<Timestamp> since,
                    std::optional<int64_t> tail, const std::function<void(const OutputLineView&)>& visit);

    // Brings the database files under `limit` bytes: removes lines whose run row is gone, then the
    // oldest finished runs, 25 per pass and at most 12 passes, giving the space back to the file system
    // after each step. Open runs are never removed. Throws when a delete fails.
    void enforceSizeCap(int64_t limit);

    // Size of the database file plus its "-wal" and "-shm" files; a missing file counts as 0.
    int64_t totalFileSize() const;
    static int64_t fileSize(const std::filesystem::path& path);

    // The size cap that beginRun and the output writers apply: sizeLimitBytes unless changed (tests).
    int64_t sizeLimit() const { return sizeLimit_.load(); }
    void setSizeLimit(int64_t bytes) { sizeLimit_.store(bytes); }

    db::DatabasePool& dbPool() { return *dbPool_; }
    const std::filesystem::path& databasePath() const { return databasePath_; }
    int64_t linesPerRunCap() const { return linesPerRunCap_; }

  private:
    static void deleteExpiredRuns(db::Connection& writer, const OutputRun& run, int64_t keepRuns);
    static void deleteRuns(db::Connection& writer, const std::vector<std::string>& runIds);
    static int deleteOrphanedLines(db::Connection& writer);
    static int deleteOldestFinishedRuns(db::Connection& writer);
    static int64_t freeBytes(db::Connection& connection);
    // Gives free pages back to the file system (at most `pages` of them; all when 0) and truncates the
    // write-ahead log.
    void compactFiles(int64_t pages = 0);
    SizeTrim trimRunToSize(const std::string& runId, int64_t target, int64_t limit);
    // For a batch that the per-run cap would cut into: the run's stored lines (all older) are deleted,
    // and `skipped` leading lines of the batch are not to be inserted; `removed` counts both and the
    // passed-over lines the cap takes.
    struct ArrivalTrim {
        int64_t skipped = 0;
        int64_t removed = 0;
    };
    ArrivalTrim trimOnArrival(db::Connection& writer, std::span<const OutputLineView> lines,
                              const std::string& runId, int64_t passedOver);
    static void insertLines(db::Connection& writer, std::span<const OutputLineView> lines,
                            const std::string& runId);

    std::filesystem::path databasePath_;
    int64_t linesPerRunCap_;
    std::atomic<int64_t> sizeLimit_{sizeLimitBytes};
    std::unique_ptr<db::DatabasePool> dbPool_;
};

} // namespace runyard
