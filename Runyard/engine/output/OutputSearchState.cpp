/*
 * Holds the find state as plain fields, each with a setter that emits its signal only when
 * assignIfChanged() reports a change. Stepping through matches goes through
 * setCurrentMatchIndex(), so it signals the same way. The matches and the index are set
 * independently, so currentMatch() checks the range itself.
 */
#include "Runyard/engine/output/OutputSearchState.h"

#include "Runyard/engine/output/ObservableProperty.h"

namespace runyard {

void OutputSearchState::setSearchText(const QString& value) {
    if (assignIfChanged(searchText_, value)) emit searchTextChanged();
}
void OutputSearchState::setCaseSensitive(bool value) {
    if (assignIfChanged(isCaseSensitive_, value)) emit isCaseSensitiveChanged();
}
void OutputSearchState::setRegexEnabled(bool value) {
    if (assignIfChanged(isRegexEnabled_, value)) emit isRegexEnabledChanged();
}
void OutputSearchState::setMatches(std::vector<OutputSearchMatch> value) {
    if (assignIfChanged(matches_, std::move(value))) emit matchesChanged();
}
void OutputSearchState::setCurrentMatchIndex(int value) {
    if (assignIfChanged(currentMatchIndex_, value)) emit currentMatchIndexChanged();
}
void OutputSearchState::setRegexError(std::optional<QString> value) {
    if (assignIfChanged(regexError_, std::move(value))) emit regexErrorChanged();
}
void OutputSearchState::setSearchVisible(bool value) {
    if (assignIfChanged(isSearchVisible_, value)) emit isSearchVisibleChanged();
}

// The index counts from 0 and the label from 1, so index 0 of 12 matches reads "1/12".
QString OutputSearchState::matchCountLabel() const {
    if (matches_.empty()) return QStringLiteral("0/0");
    return QStringLiteral("%1/%2").arg(currentMatchIndex_ + 1).arg(qsizetype(matches_.size()));
}

std::optional<OutputSearchMatch> OutputSearchState::currentMatch() const {
    if (currentMatchIndex_ < 0 || size_t(currentMatchIndex_) >= matches_.size()) return std::nullopt;
    return matches_[size_t(currentMatchIndex_)];
}

// The remainder wraps the end to the start: with 3 matches, index 2 becomes 3 % 3 = 0.
void OutputSearchState::nextMatch() {
    if (matches_.empty()) return;
    const auto count = qsizetype(matches_.size());
    setCurrentMatchIndex(int((qsizetype(currentMatchIndex_) + 1) % count));
}

// Adding the count first keeps index 0 from going negative: with 3 matches, (0 + 3 - 1) % 3 = 2.
// The second remainder covers a negative stored index, as C++ keeps the sign: -4 gives -2, then 1.
void OutputSearchState::previousMatch() {
    if (matches_.empty()) return;
    const auto count = qsizetype(matches_.size());
    setCurrentMatchIndex(int(((qsizetype(currentMatchIndex_) + count - 1) % count + count) % count));
}

} // namespace runyard
