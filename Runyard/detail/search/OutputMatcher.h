#pragma once
// Finds the matches of a find-in-output query in the displayed text: plain (QString::indexOf,
// case-insensitive unless asked) or a regular expression (PCRE2 with Unicode classes, as
// QRegularExpression compiles it). At most 10,000 matches, in text order, never overlapping in plain
// mode. A pass can be stopped from another thread and ends by itself after a time budget, so a
// pattern that backtracks without end cannot hold the worker. Safe on any thread.
#include <QString>
#include <QStringView>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

#include "Runyard/engine/output/OutputSearchState.h"

namespace runyard {

struct OutputMatchResult {
    enum class Outcome { matched, invalidRegex, emptyQuery, tooSlow, stopped };
    Outcome outcome = Outcome::matched;
    std::vector<OutputSearchMatch> matches;
    QString error; // the user-facing text of a failure

    bool succeeded() const { return outcome == Outcome::matched; }
};

class OutputMatcher {
  public:
    static constexpr size_t maxMatches = 10000;
    static constexpr std::chrono::milliseconds defaultBudget{2000};

    struct Query {
        QString text;
        bool caseSensitive = false;
        bool regex = false;
    };

    // `stop` (optional) is polled during the pass; when it turns true the pass ends as `stopped`.
    static OutputMatchResult find(QStringView text, const Query& query, const std::atomic<bool>* stop = nullptr,
                                  std::chrono::milliseconds budget = defaultBudget);

    static OutputMatchResult plainMatches(QStringView text, const QString& query, bool caseSensitive,
                                          const std::atomic<bool>* stop = nullptr,
                                          std::chrono::milliseconds budget = defaultBudget);
    static OutputMatchResult regexMatches(QStringView text, const QString& pattern, bool caseSensitive,
                                          const std::atomic<bool>* stop = nullptr,
                                          std::chrono::milliseconds budget = defaultBudget);

    // The texts of the failures.
    static QString invalidRegexText(const QString& reason) { return QStringLiteral("Invalid regex: ") + reason; }
    static QString emptyQueryText() { return QStringLiteral("Empty search query"); }
    static QString tooSlowText();
};

} // namespace runyard
