/*
 * Turns changes of the search state into matching passes and their results into highlights.
 * updateSearch compares the state with the last values seen and calls scheduleSearch, whose timer
 * leads to startPass; that hands a snapshot of the text to the worker, and deliver takes the
 * result back. Between snapshot and result the text may be trimmed or replaced, so deliver shifts
 * the matches or searches again. The applying_ flag keeps the driver from reacting to its own
 * changes of the state.
 */
#include "Runyard/detail/search/OutputSearchDriver.h"

#include <algorithm>

namespace runyard {

OutputSearchDriver::OutputSearchDriver(OutputSearchTarget& target, QObject* parent)
    : QObject(parent), view_(target) {
    worker_ = std::make_unique<SearchWorker>(this, [this](uint64_t pass, OutputMatchResult result) {
        deliver(pass, std::move(result));
    });
    delay_.setSingleShot(true);
    connect(&delay_, &QTimer::timeout, this, &OutputSearchDriver::startPass);
}

OutputSearchDriver::~OutputSearchDriver() {
    // The worker's callback uses this driver's members, and those declared after worker_ would
    // otherwise be destroyed before it.
    worker_.reset();
}

// A pending pass is not cancelled here, so a switch to another process needs reset() as well.
void OutputSearchDriver::setSearchState(OutputSearchState* state) {
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    state_ = state;
    if (!state) return;
    for (auto signal : {&OutputSearchState::searchTextChanged, &OutputSearchState::isCaseSensitiveChanged,
                        &OutputSearchState::isRegexEnabledChanged, &OutputSearchState::currentMatchIndexChanged,
                        &OutputSearchState::isSearchVisibleChanged, &OutputSearchState::matchesChanged})
        connections_.push_back(connect(state, signal, this, &OutputSearchDriver::updateSearch));
    connections_.push_back(connect(state, &QObject::destroyed, this, [this] { setSearchState(nullptr); }));
}

void OutputSearchDriver::cancelPending() {
    delay_.stop();
    worker_->stop();
    // This flag alone would not keep out a late result, since scheduleSearch sets it again for the
    // next pass; the pass number tells the two apart.
    pending_ = false;
    ++pass_; // a result of the stopped pass is never applied
}

void OutputSearchDriver::reset() {
    cancelPending();
    view_.removeSearchHighlights();
    lastSearchText_.clear();
    lastMatchIndex_ = -1;
    rerunImmediately_ = true;
}

void OutputSearchDriver::updateSearch() {
    if (!state_ || applying_ || !view_.searchedEntry()) return;
    if (!state_->isSearchVisible()) {
        clearSearch();
        return;
    }
    if (state_->searchText() != lastSearchText_ || state_->isCaseSensitive() != lastCaseSensitive_ ||
        state_->isRegexEnabled() != lastRegexEnabled_) {
        lastSearchText_ = state_->searchText();
        lastCaseSensitive_ = state_->isCaseSensitive();
        lastRegexEnabled_ = state_->isRegexEnabled();
        scheduleSearch(typingDelay, false);
    }
    if (state_->currentMatchIndex() != lastMatchIndex_ && !state_->matches().empty()) {
        view_.showSearchHighlights(state_->matches(), state_->currentMatchIndex(), matchesBase_);
        if (auto match = state_->currentMatch()) {
            view_.revealSearchMatch(*match, matchesBase_);
            lastMatchIndex_ = state_->currentMatchIndex();
        }
    }
}

void OutputSearchDriver::clearSearch() {
    cancelPending();
    // Forgetting the text makes the same query count as changed when the bar opens again, so it is
    // searched anew.
    lastSearchText_.clear();
    view_.removeSearchHighlights();
}

void OutputSearchDriver::scheduleSearch(int delayMs, bool preserveIndex) {
    cancelPending();
    if (!state_) return;
    query_ = {state_->searchText(), state_->isCaseSensitive(), state_->isRegexEnabled()};
    if (query_.text.isEmpty()) {
        applying_ = true;
        state_->setMatches({});
        state_->setCurrentMatchIndex(0);
        state_->setRegexError(std::nullopt);
        applying_ = false;
        view_.removeSearchHighlights();
        return;
    }
    preserveIndex_ = preserveIndex;
    pending_ = true;
    delay_.start(std::max(0, delayMs));
}

void OutputSearchDriver::startPass() {
    OutputTextEntry* entry = view_.searchedEntry();
    if (!pending_ || !entry || !state_) {
        pending_ = false;
        return;
    }
    // The snapshot shares the chunks; nothing is copied here.
    snapshotRevision_ = view_.searchedTextRevision();
    snapshotTrimmed_ = entry->trimmedLength();
    pass_ = worker_->start(entry->snapshot(), query_);
}

void OutputSearchDriver::deliver(uint64_t pass, OutputMatchResult result) {
    if (pass != pass_ || !pending_ || !state_ || !view_.searchedEntry()) return;
    pending_ = false;
    if (view_.searchedTextRevision() != snapshotRevision_) {
        // The text was replaced while matching: search the new text, at once the first time.
        const int delay = rerunImmediately_ ? 0 : newOutputDelay;
        rerunImmediately_ = false;
        scheduleSearch(delay, preserveIndex_);
        return;
    }
    rerunImmediately_ = true;
    if (!result.succeeded()) {
        applying_ = true;
        state_->setMatches({});
        state_->setRegexError(result.error);
        applying_ = false;
        view_.removeSearchHighlights();
        emit passFinished();
        return;
    }

    // Lines trimmed while matching: shift the ranges and drop those that started in them.
    const qint64 trimmedNow = view_.searchedEntry()->trimmedLength();
    // With 1000 trimmed at the snapshot and 1200 now, the shift is 200: a match at 500 moves to
    // 300, and one at 150 is dropped.
    const qint64 shift = trimmedNow - snapshotTrimmed_;
    std::vector<OutputSearchMatch> matches;
    matches.reserve(result.matches.size());
    for (const OutputSearchMatch& match : result.matches)
        if (match.start - shift >= 0) matches.push_back({match.start - shift, match.length});

    int index = 0;
    if (preserveIndex_) {
        // Keep the current match on the same text: the first match that starts at or after where the
        // current one started (in offsets that trimming does not move).
        if (auto current = state_->currentMatch()) {
            // A current match at 300 with base 1000 stands at 1300; with 1200 trimmed now, the
            // search is for the first start at or after 100. The binary search relies on the
            // matches being in text order.
            const qint64 absolute = current->start + matchesBase_;
            auto it = std::lower_bound(matches.begin(), matches.end(), absolute - trimmedNow,
                                       [](const OutputSearchMatch& m, qint64 value) { return m.start < value; });
            index = int(it - matches.begin());
        } else {
            index = state_->currentMatchIndex();
        }
        // When no match follows, the index equals the count and falls back to the last match: 3
        // becomes 2 for three matches. An empty list gives 0.
        index = std::clamp(index, 0, std::max(0, int(matches.size()) - 1));
    }
    applying_ = true;
    matchesBase_ = trimmedNow;
    state_->setMatches(matches);
    state_->setRegexError(std::nullopt);
    state_->setCurrentMatchIndex(index);
    applying_ = false;
    view_.showSearchHighlights(matches, index, trimmedNow);
    // A rerun for new output does not scroll. Recording the index keeps the next updateSearch from
    // taking it for a moved match and scrolling after all.
    if (preserveIndex_) {
        lastMatchIndex_ = index;
    } else if (!matches.empty()) {
        view_.revealSearchMatch(matches[size_t(index)], trimmedNow);
        lastMatchIndex_ = index;
    }
    emit passFinished();
}

bool OutputSearchDriver::afterSync() {
    if (!isFindBarOpen()) return false;
    // A pending pass is left alone; restarting the timer at each synchronisation would let steady
    // output postpone the search without end.
    if (!state_->searchText().isEmpty() && !pending_) scheduleSearch(newOutputDelay, true);
    return true;
}

} // namespace runyard
