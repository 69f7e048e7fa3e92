/*
 * Reads captured output from the output store and prints it as text, as one JSON array, or as one
 * JSON object per line while following. The callback runs validateLogsOptions before runLogs,
 * which finds the command's runs, picks one, reads its lines, filters them with LinePattern and
 * prints them. Under --follow it then gives followRun a cursor, so that streaming continues from
 * what was already read. runLogs ends the process through exitWith instead of returning to the
 * callback.
 */
#include "runyard-cli/commands/LogsCommand.h"

#include <locale.h>
#include <time.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/console/LogText.h"
#include "runyard-cli/commands/ProcessCommands.h"
#include "runyard-cli/supervision/RunRequest.h"
#include "runyard-cli/catalogue/Slugs.h"
#include "runyard-cli/console/TextUtilities.h"
#include "shared/text/IcuLibrary.h"

namespace runyard::cli {

namespace {

constexpr const char* logsAbstract = "Show the captured output of a command — running or already finished";

constexpr const char* logsDiscussion =
    "Reads the output Runyard captured for a run, whether it was started here\n"
    "with `run`/`start` or over in the app. This is how you come back to something\n"
    "later and see what it printed.\n"
    "\n"
    "By default it shows the last 200 lines of the current run (or the most recent\n"
    "finished one if nothing is running). `--follow` streams new lines as they\n"
    "arrive, `--run N` reaches back into earlier runs, and `--runs` lists what is\n"
    "still retained.\n"
    "\n"
    "Output capture can be switched off in Settings; a command with nothing captured\n"
    "exits 204 rather than pretending it was silent.\n"
    "\n"
    "Exit codes: 0 output returned · 1 catalogue unavailable · 44 (printed 404) not\n"
    "found · 64 invalid arguments · 204 nothing captured · 244 (printed 500) output\n"
    "store error.";

// strtod in the C locale consuming the whole text.
std::optional<double> readNumber(const std::string& text) {
    // strtod skips leading blanks, so they are turned away here, and the end check below turns
    // away trailing text. "1.5" is read as 1.5, while " 5" and "5x" give nothing.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    // Created once and kept for the life of the process. The fixed locale keeps the decimal point
    // a dot whatever the user's settings are.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    double value = strtod_l(text.c_str(), &end, cLocale);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// The negated comparison also catches infinity and NaN, for which llround has no usable result.
// Below the limit, seconds times 1000 stays under 1e14 and fits in 64 bits.
Timestamp secondsBefore(Timestamp now, double seconds) {
    // A look-back beyond the epoch simply means "everything".
    if (!(seconds < 1e11)) return Timestamp{};
    auto back = std::chrono::milliseconds(static_cast<int64_t>(std::llround(seconds * 1000.0)));
    Timestamp result = now - back;
    return result < Timestamp{} ? Timestamp{} : result;
}

} // namespace

struct LinePattern::Impl {
    const text::IcuFunctions* icu = nullptr;
    // Owned here and closed through the same ICU functions that opened it. It is set only after
    // icu is known to be non-null, so the destructor tests this pointer alone.
    URegularExpression* expression = nullptr;
    std::u16string subject; // the text being matched; the expression refers to it
    ~Impl() {
        if (expression) icu->uregex_close(expression);
    }
};

// Throws runtime_error both when ICU cannot be obtained and when the pattern does not compile.
// impl_ is already built by then, so its destructor still runs although ~LinePattern does not.
LinePattern::LinePattern(const std::string& pattern, bool caseInsensitive) : impl_(std::make_unique<Impl>()) {
    // ICU is opened here, by the one option that needs it.
    impl_->icu = text::icu();
    if (!impl_->icu) throw std::runtime_error("invalid regular expression: " + pattern);
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::u16string source = text::toUtf16(*impl_->icu, pattern);
    impl_->expression =
        // An empty pattern is given as an empty terminated string (ICU refuses a length of 0).
        impl_->icu->uregex_open(source.data(), source.empty() ? -1 : static_cast<int32_t>(source.size()),
                                caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, &parseError, &status);
    if (U_FAILURE(status) || !impl_->expression)
        throw std::runtime_error("invalid regular expression: " + pattern);
}

// Defined here because unique_ptr needs the complete Impl in order to delete it.
LinePattern::~LinePattern() = default;

// Looks for the pattern anywhere in the text, so "err" matches "stderr"; an ICU error counts as no
// match. Each call replaces the stored subject although the method is const, so calls on one
// LinePattern must not overlap.
bool LinePattern::matches(std::string_view text) const {
    UErrorCode status = U_ZERO_ERROR;
    // uregex_setText keeps a pointer and makes no copy, so the converted text lives in impl_ and
    // must stay unchanged until the search is over.
    impl_->subject = text::toUtf16(*impl_->icu, text);
    impl_->icu->uregex_setText(impl_->expression, impl_->subject.data(),
                               static_cast<int32_t>(impl_->subject.size()), &status);
    if (U_FAILURE(status)) return false;
    bool found = impl_->icu->uregex_find(impl_->expression, 0, &status);
    return U_SUCCESS(status) && found;
}

std::optional<Timestamp> parseSince(const std::optional<std::string>& since, Timestamp now) {
    if (!since) return std::nullopt;
    std::string text = trimBlanks(*since);
    if (text.empty()) return std::nullopt;
    char unit = text.back();
    double unitSeconds = unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : unit == 'd' ? 86400 : 0;
    // Zero marks a last character that is no unit. A negative number or NaN fails the test for >=
    // 0 and falls through to the next form.
    if (unitSeconds > 0) {
        if (auto number = readNumber(text.substr(0, text.size() - 1)); number && *number >= 0)
            return secondsBefore(now, *number * unitSeconds);
    }
    if (auto number = readNumber(text); number && *number >= 0) return secondsBefore(now, *number);
    return platform::parseIso8601(text);
}

void validateLogsOptions(const LogsOptions& options) {
    if (options.tail < 0) throw ValidationError("--tail cannot be negative.");
    if (options.runIndex < 1) throw ValidationError("--run starts at 1 (the most recent run).");
    // Only the value is compared, so --all with an explicit --tail 200 passes, as it looks the
    // same as the default.
    if (options.all && options.tail != 200) throw ValidationError("Pass either --all or --tail, not both.");
    if (options.runs && options.follow)
        throw ValidationError("--runs lists runs; there is nothing to follow.");
    if (options.grep) {
        try {
            // Built only to learn whether it compiles. runLogs builds the pattern it searches
            // with, using the chosen case rule.
            LinePattern pattern(*options.grep, false);
        } catch (const std::runtime_error&) {
            throw ValidationError("--grep is not a valid regular expression: " + *options.grep);
        }
    }
    // A blank --since is refused too, because parseSince returns nothing for it.
    if (options.since && !parseSince(options.since, platform::now()))
        throw ValidationError("--since wants a duration like 30s/5m/2h/1d or an ISO-8601 timestamp.");
}

namespace {

// A text made from a date's whole second, made again only when the second changes: a run's lines come
// many to a second, and the local time is costly to work out.
struct PerSecond {
    int64_t second = 0;
    // Needed because second starts at 0, which is itself a valid time: without the flag, a first
    // call for the epoch would return the empty text.
    bool made = false;
    std::string text;

    // A later call for another second overwrites the returned text, so a caller that keeps it must
    // copy it. The second is the only key, so one PerSecond must be used with the same make
    // throughout.
    template <class Make> const std::string& of(Timestamp time, Make make) {
        const int64_t now = platform::unixSeconds(time);
        if (!made || now != second) {
            text = make(time);
            second = now;
            made = true;
        }
        return text;
    }
};

std::string makeLocalClockTime(Timestamp time) {
    time_t seconds = static_cast<time_t>(platform::unixSeconds(time));
    tm local{};
    localtime_r(&seconds, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    return buffer;
}

} // namespace

std::string localClockTime(Timestamp time) {
    thread_local PerSecond clock;
    return clock.of(time, makeLocalClockTime);
}

std::string localRunDate(Timestamp time) {
    time_t seconds = static_cast<time_t>(platform::unixSeconds(time));
    tm local{};
    localtime_r(&seconds, &local);
    char month[16], clock[16];
    std::strftime(month, sizeof month, "%b", &local);
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    // The day comes from tm_mday, so it has neither a leading zero nor a padding blank, as in "Apr
    // 9 07:05:03".
    return std::string(month) + " " + std::to_string(local.tm_mday) + " " + clock;
}

// appendLogLine writes the same fields by hand, so a field added or renamed here has to be changed
// there as well.
Json logLineJson(const OutputLineRecord& line) {
    Json object = Json::object();
    object["seq"] = line.seq;
    object["ts"] = platform::formatIso8601(line.ts);
    object["stream"] = line.stream;
    object["text"] = line.text;
    return object;
}

// Appends no line break; the callers add it. --no-timestamps affects the text form alone, and JSON
// lines keep their ts.
void appendLogLine(std::string& out, const OutputLineView& line, const LogsOptions& options) {
    if (options.json) {
        // logLineJson's object as encodeJson writes it compact with "/" unescaped, without building it.
        constexpr JsonStyle style{false, false};
        thread_local PerSecond date;
        // A signed 64-bit number needs at most 20 characters. to_chars adds no terminating null,
        // hence the append up to the pointer it returns.
        char digits[24];
        out += "{\"seq\":";
        out.append(digits, std::to_chars(digits, digits + sizeof digits, line.seq).ptr);
        out += ",\"ts\":";
        appendJsonText(out, date.of(line.ts, platform::formatIso8601), style);
        out += ",\"stream\":";
        appendJsonText(out, line.stream, style);
        out += ",\"text\":";
        appendJsonText(out, line.text, style);
        out += '}';
        return;
    }
    // The timestamp is styled on its own, and the line's colour starts after it: a reset that ends the
    // dim timestamp must not end the colour of the line as well.
    if (!options.noTimestamps) out += dim(localClockTime(line.ts)) + "  ";
    const std::string body = printableCapturedText(line.text);
    if (line.stream == "err")
        out += styled(ansi::red, body);
    else if (line.stream == "sys")
        out += dim(body);
    else
        out += body;
}

std::string formatLogLine(const OutputLineRecord& line, const LogsOptions& options) {
    std::string out;
    appendLogLine(out, OutputLineView::of(line), options);
    return out;
}

// The line and its break go out in one fwrite, but nothing is flushed here; runLogs flushes after
// its batch.
void emitLine(const OutputLineRecord& line, const LogsOptions& options) {
    std::string text = formatLogLine(line, options);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void runLogs(const LogsOptions& options) {
    std::shared_ptr<OutputStore> store = OutputStore::shared();
    if (!store) {
        printErrorLine("500 — output store error");
        exitWith(exitcode::storeUnavailable);
    }
    const std::optional<CommandConfig> saved = findCommandOrAdHoc(options.slug);
    // Asking for at least runIndex runs lets --run reach its target: with 10 kept runs and --run
    // 12 the limit is 12.
    int64_t limit = std::max(keptRunsPerCommand(), options.runIndex);
    std::vector<OutputRun> runs;
    try {
        runs = saved ? store->runs(saved->id.toString(), std::nullopt, limit)
                     : store->runs(std::nullopt, options.slug, limit);
    } catch (const std::exception& error) {
        printErrorLine(std::string("500 — output store error: ") + error.what());
        exitWith(exitcode::storeUnavailable);
    }
    // A known command without runs and an unknown slug both end up here, and the exit code tells
    // them apart.
    if (runs.empty()) {
        if (saved) {
            printErrorLine(
                styledError("204 — no output captured for '" + options.slug +
                            "'. It may not have been run since capture was enabled, or its runs have "
                            "aged out."));
            exitWith(exitcode::notRunning);
        }
        printErrorLine(styledError("404 — no command or captured output for '" + options.slug +
                                   "'. Run 'runyard list' to see available commands."));
        exitWith(exitcode::notFound);
    }
    if (options.runs) {
        printRuns(runs, options);
        exitWith(exitcode::success);
    }
    const OutputRun* chosen = nullptr;
    // A run that has not ended wins over an earlier entry that has; if all have ended, the first
    // entry is used. This relies on runs being ordered newest first. An explicit --run 1 behaves
    // just like the default.
    if (options.runIndex == 1) {
        for (const auto& run : runs)
            if (!run.endedAt) {
                chosen = &run;
                break;
            }
        if (!chosen) chosen = &runs.front();
    } else {
        if (static_cast<int64_t>(runs.size()) < options.runIndex) {
            printErrorLine(styledError("404 — only " + std::to_string(runs.size()) +
                                       " run(s) retained for '" + options.slug + "'."));
            exitWith(exitcode::notFound);
        }
        // --run counts from 1, so --run 2 reads index 1; the size check above keeps the index in
        // range.
        chosen = &runs[static_cast<size_t>(options.runIndex - 1)];
    }
    std::unique_ptr<LinePattern> pattern;
    if (options.grep) pattern = std::make_unique<LinePattern>(*options.grep, !options.matchCase);

    std::optional<int64_t> tail = options.all ? std::nullopt : std::optional<int64_t>(options.tail);
    // The tail limit goes to the store and --grep is applied to what comes back. --tail 200 with
    // --grep therefore prints the matches among those 200 lines, possibly none, and not the last
    // 200 matches.
    std::vector<OutputLineRecord> lines =
        store->lines(chosen->runId, std::nullopt, parseSince(options.since, platform::now()), tail);
    // These point into lines, as chosen points into runs, so neither vector may change while they
    // are in use.
    std::vector<const OutputLineRecord*> kept;
    for (const auto& line : lines)
        if (!pattern || pattern->matches(line.text)) kept.push_back(&line);

    // An array can only be closed once its last line is known, so --follow takes the other branch
    // and prints separate objects. Without a matching line the array is printed empty.
    if (options.json && !options.follow) {
        Json array = Json::array();
        for (const auto* line : kept)
            array.push_back(logLineJson(*line));
        printJson(array, JsonStyle{true, false});
    } else {
        std::string output;
        // Kept out of JSON output, where a line of prose would break a parser.
        if (!options.json && kept.empty()) output = dim("(no output captured for this run yet)") + "\n";
        if (options.follow || options.json) {
            std::fwrite(output.data(), 1, output.size(), stdout);
            for (const auto* line : kept)
                emitLine(*line, options);
        } else {
            for (const auto* line : kept)
                output += formatLogLine(*line, options) + "\n";
            std::fwrite(output.data(), 1, output.size(), stdout);
        }
        // stdout is usually buffered when it is not a terminal, so without this the lines read so
        // far could stay unseen while followRun waits.
        std::fflush(stdout);
    }
    if (!options.follow) exitWith(exitcode::success);

    // Streaming resumes after the last printed line. If --grep rejected everything, it resumes
    // after the last line read, so those lines are not gone through again. With no lines at all
    // the cursor keeps its default.
    OutputCursor cursor;
    if (!kept.empty())
        cursor = OutputCursor::after(*kept.back());
    else if (!lines.empty())
        cursor = OutputCursor::after(lines.back());
    followRun(*chosen, *store, cursor, pattern.get(), options);
    exitWith(exitcode::success);
}

void addLogsCommand(CLI::App& root) {
    // Static because CLI11 writes to these fields after this function returns, and the lambdas
    // below use them without a capture.
    static LogsOptions options;
    CLI::App* command = root.add_subcommand("logs", logsAbstract);
    command->footer(logsDiscussion);
    command->add_option("slug", options.slug, "The slug of the command whose output to show")->required();
    command->add_option("--tail", options.tail, "Show the last N lines (default 200)");
    command->add_flag("--all", options.all, "Show the entire retained buffer for the run");
    command->add_flag("-f,--follow", options.follow, "Stream new output until the run ends (Ctrl+C to stop)");
    // The function runs only when the option is given, so an absent --since stays an empty
    // optional; --grep works the same way.
    command->add_option_function<std::string>(
        "--since", [](const std::string& value) { options.since = value; },
        "Only lines newer than a duration (30s, 5m, 2h, 1d) or an ISO-8601 timestamp");
    command->add_option_function<std::string>(
        "--grep", [](const std::string& value) { options.grep = value; },
        "Only lines matching this regular expression");
    command->add_flag("--match-case", options.matchCase, "Make --grep case-sensitive");
    command->add_option("--run", options.runIndex,
                        "Which run to read: 1 = most recent (default), 2 = the one before it, …");
    command->add_flag("--runs", options.runs, "List the retained runs instead of their output");
    command->add_flag("--no-timestamps", options.noTimestamps, "Hide the per-line timestamps");
    command->add_flag("--json", options.json, "Emit JSON (NDJSON under --follow)");
    command->callback([] {
        validateLogsOptions(options);
        runLogs(options);
    });
}

} // namespace runyard::cli
