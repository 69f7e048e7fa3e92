#include "Runyard/engine/output/OutputSearchState.h"

#include "Runyard/engine/state/ObservableProperty.h"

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

} // namespace runyard
