#pragma once
// `runyard logs`: prints the output a run captured, lists the retained runs, or follows a live run.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runyard-cli/console/JsonOutput.h"
#include "shared/runtime/OutputCursor.h"
#include "shared/runtime/OutputStore.h"

namespace runyard::cli {

struct LogsOptions {
    std::string slug;
    int64_t tail = 200;
    bool all = false;
    bool follow = false;
    std::optional<std::string> since;
    std::optional<std::string> grep;
    bool matchCase = false;
    int64_t runIndex = 1;
    bool runs = false;
    bool noTimestamps = false;
    bool json = false;
};

// A compiled --grep pattern (ICU syntax).
class LinePattern {
  public:
    // Throws std::runtime_error when the pattern does not compile.
    LinePattern(const std::string& pattern, bool caseInsensitive);
    ~LinePattern();
    LinePattern(const LinePattern&) = delete;
    LinePattern& operator=(const LinePattern&) = delete;
    // Whether the text has a match anywhere.
    bool matches(std::string_view text) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Option checks before anything is read; throws ValidationError.
void validateLogsOptions(const LogsOptions& options);

// The time `--since` names (a duration back from `now`, or an ISO-8601 time); none when it is absent
// or unreadable.
std::optional<Timestamp> parseSince(const std::optional<std::string>& since, Timestamp now);

// The whole command; ends through the exit mechanism.
void runLogs(const LogsOptions& options);

// One captured line as text or as compact JSON (`appendLogLine` adds it, without a line break, to
// `out`), printed on standard output (buffered: a follower flushes once it has printed the lines of a
// poll).
void appendLogLine(std::string& out, const OutputLineView& line, const LogsOptions& options);
std::string formatLogLine(const OutputLineRecord& line, const LogsOptions& options);
void emitLine(const OutputLineRecord& line, const LogsOptions& options);
// A line as the JSON array of `logs --json` holds it (LogLineJSON); appendLogLine writes the same
// object compact, field by field.
Json logLineJson(const OutputLineRecord& line);

// The retained runs, newest first, as a table or JSON array.
void printRuns(const std::vector<OutputRun>& runs, const LogsOptions& options);

// How long a run that has not registered yet is waited for, from its last sign of life.
inline constexpr std::chrono::seconds registrationGrace{30};

// Prints new lines of `run`, after `cursor`, until it has ended, then the footer.
void followRun(const OutputRun& run, OutputStore& store, OutputCursor cursor, const LinePattern* pattern,
               const LogsOptions& options);

// "— process exited (code N) —" or "— process exited (ended) —", dimmed; nothing with --json.
void printExitFooter(const std::optional<OutputRun>& run, const LogsOptions& options);

// "HH:mm:ss" of the process's local time zone.
std::string localClockTime(Timestamp time);
// "MMM d HH:mm:ss" of the process's local time zone.
std::string localRunDate(Timestamp time);

} // namespace runyard::cli
