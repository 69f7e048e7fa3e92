// Matching of find-in-output queries: plain and regular expressions, limits, failures, stopping.
#include <QString>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "Runyard/detail/search/OutputMatcher.h"

using namespace runyard;
using Outcome = OutputMatchResult::Outcome;

namespace {

// Flattens a result to start and length pairs in the order the matcher reported them, so comparing
// with an expected list checks order and count as well as positions. The outcome and error are
// dropped; a failed pass with no matches looks the same as a clean one that found nothing.
std::vector<std::pair<qsizetype, qsizetype>> ranges(const OutputMatchResult& result) {
    std::vector<std::pair<qsizetype, qsizetype>> list;
    for (const auto& m : result.matches)
        list.emplace_back(m.start, m.length);
    return list;
}

using Ranges = std::vector<std::pair<qsizetype, qsizetype>>;

} // namespace

TEST(OutputMatcherTest, PlainMatchesNeverOverlapAndIgnoreCaseByDefault) {
    struct Case {
        QString text, query;
        bool caseSensitive;
        Ranges expected;
    };
    // Offsets and lengths count UTF-16 units, not characters: in "x 🚀 y 🚀" each rocket takes two
    // units, giving {2, 2} and {7, 2}. In "aaaa" the search for "aa" resumes at the end of the
    // match at 0, so the next is at 2, not 1. Ignoring case does not make "ß" equal "SS", so
    // "STRASSE" is not found.
    const Case cases[] = {
        {"aaaa", "a", false, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"aaaa", "aa", false, {{0, 2}, {2, 2}}},
        {"an error\nError!", "Error", false, {{3, 5}, {9, 5}}},
        {"an error\nError!", "Error", true, {{9, 5}}},
        {"Straße STRASSE", "straße", false, {{0, 6}}},
        {"x 🚀 y 🚀", "🚀", false, {{2, 2}, {7, 2}}},
        {"", "a", false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ranges(OutputMatcher::plainMatches(c.text, c.query, c.caseSensitive)), c.expected) << c.query.toStdString();
}

TEST(OutputMatcherTest, RegexMatchesUseUnicodeClassesAndTheWholeText) {
    struct Case {
        QString text, pattern;
        bool caseSensitive;
        Ranges expected;
    };
    // An empty match is also expected at the very end of the text: "ab" with "x*" gives 0, 1 and
    // 2. In "a🚀b" the rocket fills units 1 and 2, so the position after 1 is 3.
    const Case cases[] = {
        {"port 3000 and 8080", "\\d+", false, {{5, 4}, {14, 4}}},
        {"ERROR error", "error", false, {{0, 5}, {6, 5}}},
        {"ERROR error", "error", true, {{6, 5}}},
        {"héllo wörld", "\\w+", false, {{0, 5}, {6, 5}}},     // Unicode word characters
        {"one\ntwo", "one\\ntwo", false, {{0, 7}}},            // across lines
        {"one\ntwo", "^two", false, {}},                       // ^ is the start of the whole text
        {"ab", "x*", false, {{0, 0}, {1, 0}, {2, 0}}},         // empty matches advance
        {"a🚀b", "(?:)", false, {{0, 0}, {1, 0}, {3, 0}, {4, 0}}}, // never inside a surrogate pair
    };
    for (const Case& c : cases)
        EXPECT_EQ(ranges(OutputMatcher::regexMatches(c.text, c.pattern, c.caseSensitive)), c.expected)
            << c.pattern.toStdString();
}

TEST(OutputMatcherTest, FailuresCarryTheirTexts) {
    const OutputMatchResult invalid = OutputMatcher::regexMatches(u"text", "(unclosed", false);
    EXPECT_EQ(invalid.outcome, Outcome::invalidRegex);
    EXPECT_TRUE(invalid.error.startsWith("Invalid regex: ")) << invalid.error.toStdString();
    // The prefix alone is not enough; some description of the fault must follow it.
    EXPECT_GT(invalid.error.size(), QString("Invalid regex: ").size());
    EXPECT_TRUE(invalid.matches.empty());

    const OutputMatchResult empty = OutputMatcher::find(u"text", {"", false, true});
    EXPECT_EQ(empty.outcome, Outcome::emptyQuery);
    EXPECT_EQ(empty.error, "Empty search query");
}

TEST(OutputMatcherTest, AtMostTenThousandMatches) {
    // 12000 candidates, 2000 over the limit: the surplus is cut off and the first 10000 matches
    // are still returned.
    const QString text = QString("ab ").repeated(12000);
    EXPECT_EQ(OutputMatcher::plainMatches(text, "ab", false).matches.size(), 10000u);
    EXPECT_EQ(OutputMatcher::regexMatches(text, "a.", false).matches.size(), 10000u);
    // Matches near the boundaries of the windows the search steps through are found whole.
    const QString wide = QString("x").repeated(256 * 1024 - 2) + "needle" + QString("x").repeated(10);
    // "needle" starts at 262142, so two of its letters lie before offset 262144 and four after it.
    EXPECT_EQ(ranges(OutputMatcher::plainMatches(wide, "needle", false)), (Ranges{{256 * 1024 - 2, 6}}));
    EXPECT_EQ(ranges(OutputMatcher::regexMatches(wide, "ne+dle", false)), (Ranges{{256 * 1024 - 2, 6}}));
}

TEST(OutputMatcherTest, ACatastrophicPatternEndsAsTooSlowAndAStopEndsAPassAtOnce) {
    // Nested repetition that cannot match: exponential backtracking at every start position.
    QString text;
    // The full stop before each newline is what defeats the pattern: a run of words can never
    // reach the end of the text.
    for (int i = 0; i < 2000; ++i)
        text += "lorem ipsum dolor sit amet consectetur adipiscing elit sed do.\n";
    const auto started = std::chrono::steady_clock::now();
    const OutputMatchResult slow =
        OutputMatcher::regexMatches(text, "(\\w+\\s?)+$", false, nullptr, std::chrono::milliseconds(300));
    EXPECT_EQ(slow.outcome, Outcome::tooSlow);
    EXPECT_FALSE(slow.error.isEmpty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

    std::atomic<bool> stop{false};
    OutputMatchResult stopped;
    // With an hour's budget, the stop flag is what has to end this pass. The flag may be set
    // before the thread begins matching or midway; both must give the same outcome.
    std::thread pass([&] { stopped = OutputMatcher::regexMatches(text, "(\\w+\\s?)+$", false, &stop, std::chrono::hours(1)); });
    stop = true;
    // The join must come before the result is read, since the thread writes it without a lock.
    pass.join();
    EXPECT_EQ(stopped.outcome, Outcome::stopped);
}
