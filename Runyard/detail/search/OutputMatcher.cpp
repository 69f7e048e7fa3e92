#include "Runyard/detail/search/OutputMatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <memory>

namespace runyard {

namespace {

using Clock = std::chrono::steady_clock;

// Start positions are tried in windows of this many code units; between windows the pass looks at
// its stop flag and its deadline.
constexpr qsizetype windowSize = 256 * 1024;

// Backtracking steps allowed for one start position; raised step by step (looking at the stop flag
// and the deadline in between) up to the last value, beyond which a pattern counts as too slow.
constexpr uint32_t firstMatchLimit = 1'000'000;
constexpr uint32_t lastMatchLimit = 16'000'000;

class Watch {
  public:
    Watch(const std::atomic<bool>* stop, std::chrono::milliseconds budget)
        : stop_(stop), deadline_(Clock::now() + budget) {}
    // The outcome that ends the pass now, if any.
    std::optional<OutputMatchResult::Outcome> check() const {
        if (stop_ && stop_->load(std::memory_order_relaxed)) return OutputMatchResult::Outcome::stopped;
        if (Clock::now() >= deadline_) return OutputMatchResult::Outcome::tooSlow;
        return std::nullopt;
    }

  private:
    const std::atomic<bool>* stop_;
    Clock::time_point deadline_;
};

OutputMatchResult ended(OutputMatchResult::Outcome outcome) {
    OutputMatchResult result;
    result.outcome = outcome;
    if (outcome == OutputMatchResult::Outcome::tooSlow) result.error = OutputMatcher::tooSlowText();
    return result;
}

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

QString errorMessage(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof(buffer) / sizeof(buffer[0]));
    if (length < 0) return QStringLiteral("error %1").arg(code);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

} // namespace

QString OutputMatcher::tooSlowText() {
    return QStringLiteral(
        "Search stopped: the pattern takes too long on this output. Patterns with nested repetition, "
        "such as (\\w+\\s?)+$, can take forever; simplify the pattern or search for plain text.");
}

OutputMatchResult OutputMatcher::find(QStringView text, const Query& query, const std::atomic<bool>* stop,
                                      std::chrono::milliseconds budget) {
    if (query.text.isEmpty()) {
        OutputMatchResult result;
        result.outcome = OutputMatchResult::Outcome::emptyQuery;
        result.error = emptyQueryText();
        return result;
    }
    return query.regex ? regexMatches(text, query.text, query.caseSensitive, stop, budget)
                       : plainMatches(text, query.text, query.caseSensitive, stop, budget);
}

OutputMatchResult OutputMatcher::plainMatches(QStringView text, const QString& query, bool caseSensitive,
                                              const std::atomic<bool>* stop, std::chrono::milliseconds budget) {
    OutputMatchResult result;
    if (query.isEmpty()) return result;
    const Watch watch(stop, budget);
    const Qt::CaseSensitivity sensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype overlap = query.size() - 1;
    qsizetype position = 0;
    while (position < text.size()) {
        if (auto outcome = watch.check()) return ended(*outcome);
        // Matches start inside [position, windowEnd); the view reaches further so that one that
        // starts near the end of the window is found whole.
        const qsizetype windowEnd = std::min(text.size(), position + windowSize);
        const QStringView window = text.mid(position, std::min(text.size() - position, windowEnd - position + overlap));
        qsizetype from = 0;
        qsizetype nextPosition = windowEnd;
        for (;;) {
            const qsizetype found = window.indexOf(query, from, sensitivity);
            if (found < 0 || position + found >= windowEnd) break;
            result.matches.push_back({position + found, query.size()});
            if (result.matches.size() >= maxMatches) return result;
            from = found + query.size();
            nextPosition = std::max(windowEnd, position + from);
        }
        position = nextPosition;
    }
    return result;
}

OutputMatchResult OutputMatcher::regexMatches(QStringView text, const QString& pattern, bool caseSensitive,
                                              const std::atomic<bool>* stop, std::chrono::milliseconds budget) {
    OutputMatchResult result;
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_USE_OFFSET_LIMIT;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()), options,
                      &errorCode, &errorOffset, nullptr));
    if (!code) {
        result.outcome = OutputMatchResult::Outcome::invalidRegex;
        result.error = invalidRegexText(errorMessage(errorCode));
        return result;
    }
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(pcre2_match_context_create(nullptr));
    if (!data || !context) {
        result.outcome = OutputMatchResult::Outcome::invalidRegex;
        result.error = invalidRegexText(QStringLiteral("out of memory"));
        return result;
    }
    // Machine code for the pattern where the library offers it (the match limits hold there too); the
    // interpreter runs otherwise, and for any match that the compiled code cannot take.
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jitStack;
    if (pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) == 0) {
        jitStack.reset(pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr));
        if (jitStack) pcre2_jit_stack_assign(context.get(), nullptr, jitStack.get());
    }

    const Watch watch(stop, budget);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.utf16());
    const auto length = PCRE2_SIZE(text.size());
    PCRE2_SIZE offset = 0;
    uint32_t matchOptions = 0;   // PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED after an empty match
    uint32_t checkUtf = 0;       // the subject is checked once, on the first call
    uint32_t limit = firstMatchLimit;
    for (;;) {
        if (auto outcome = watch.check()) return ended(*outcome);
        const PCRE2_SIZE windowEnd = std::min<PCRE2_SIZE>(length, offset + PCRE2_SIZE(windowSize));
        pcre2_set_offset_limit(context.get(), windowEnd);
        pcre2_set_match_limit(context.get(), limit);
        const int rc = pcre2_match(code.get(), subject, length, offset, matchOptions | checkUtf, data.get(),
                                   context.get());
        checkUtf = PCRE2_NO_UTF_CHECK;
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
            rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            // One start position needs more steps than allowed so far: allow more, up to the last limit.
            if (limit >= lastMatchLimit) return ended(OutputMatchResult::Outcome::tooSlow);
            limit = std::min(lastMatchLimit, limit * 4);
            continue;
        }
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (matchOptions != 0) {
                // No non-empty match at the position of an empty one: move on by one character.
                matchOptions = 0;
                if (offset >= length) break;
                offset += (offset + 1 < length && QChar::isHighSurrogate(text[qsizetype(offset)].unicode()) &&
                           QChar::isLowSurrogate(text[qsizetype(offset) + 1].unicode()))
                              ? 2
                              : 1;
                continue;
            }
            if (windowEnd >= length) break;
            offset = windowEnd;
            continue;
        }
        if (rc < 0) {
            result.outcome = OutputMatchResult::Outcome::invalidRegex;
            result.error = invalidRegexText(errorMessage(rc));
            result.matches.clear();
            return result;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        const PCRE2_SIZE start = ovector[0];
        const PCRE2_SIZE end = std::max(ovector[1], start);
        result.matches.push_back({qsizetype(start), qsizetype(end - start)});
        if (result.matches.size() >= maxMatches) break;
        offset = end;
        matchOptions = end == start ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
        limit = firstMatchLimit;
        if (offset > length) break;
    }
    return result;
}

} // namespace runyard
