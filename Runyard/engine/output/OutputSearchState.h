#pragma once
// The find-in-output state of one live entry. The output view drives it; every entry owns one.
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace runyard {

// A match in the output view's text: start and length in UTF-16 code units.
struct OutputSearchMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const OutputSearchMatch&) const = default;
};

class OutputSearchState : public QObject {
    Q_OBJECT
  public:
    explicit OutputSearchState(QObject* parent = nullptr) : QObject(parent) {}

    const QString& searchText() const { return searchText_; }
    bool isCaseSensitive() const { return isCaseSensitive_; }
    bool isRegexEnabled() const { return isRegexEnabled_; }
    const std::vector<OutputSearchMatch>& matches() const { return matches_; }
    int currentMatchIndex() const { return currentMatchIndex_; }
    const std::optional<QString>& regexError() const { return regexError_; }
    bool isSearchVisible() const { return isSearchVisible_; }

    void setSearchText(const QString& value);
    void setCaseSensitive(bool value);
    void setRegexEnabled(bool value);
    void setMatches(std::vector<OutputSearchMatch> value);
    void setCurrentMatchIndex(int value);
    void setRegexError(std::optional<QString> value);
    void setSearchVisible(bool value);

    // "0/0" without matches, else the current match's number and the count ("3/12").
    QString matchCountLabel() const;
    // The match at the current index; none when the index is outside the matches.
    std::optional<OutputSearchMatch> currentMatch() const;
    // Move to the next or previous match, wrapping around; nothing without matches.
    void nextMatch();
    void previousMatch();

  signals:
    void searchTextChanged();
    void isCaseSensitiveChanged();
    void isRegexEnabledChanged();
    void matchesChanged();
    void currentMatchIndexChanged();
    void regexErrorChanged();
    void isSearchVisibleChanged();

  private:
    QString searchText_;
    bool isCaseSensitive_ = false;
    bool isRegexEnabled_ = false;
    std::vector<OutputSearchMatch> matches_;
    int currentMatchIndex_ = 0;
    std::optional<QString> regexError_;
    bool isSearchVisible_ = false;
};

} // namespace runyard
