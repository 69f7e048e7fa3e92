/*
 * Keeps three sets of stop marks and calls the matching listener function only when a set really
 * changes, so repeating a mark or removing an absent one is silent. The callback runs inside the
 * changing call, after the set has its new content.
 */
#include "Runyard/engine/supervision/StopMarks.h"

#include "Runyard/engine/supervision/RunningProcess.h"

namespace runyard {

namespace {

// Calling an empty std::function throws, so a callback left unset is skipped.
void tell(const std::function<void()>& changed) {
    if (changed) changed();
}

} // namespace

bool StopMarks::suppressesAutoRestart(const RunningProcess& entry) const {
    // The pending ids are kept as text, so the entry's id is converted for that lookup.
    return suppressAutoRestartFor_.count(entry.id()) > 0 || pendingStopIds_.count(entry.id().toString()) > 0;
}

void StopMarks::suppressAutoRestart(const platform::Uuid& id) {
    if (suppressAutoRestartFor_.insert(id).second) tell(listener_.suppressAutoRestartForChanged);
}

void StopMarks::allowAutoRestart(const platform::Uuid& id) {
    if (suppressAutoRestartFor_.erase(id) != 0) tell(listener_.suppressAutoRestartForChanged);
}

void StopMarks::requestStop(const platform::Uuid& id) {
    if (stopRequestedFor_.insert(id).second) tell(listener_.stopRequestedForChanged);
}

void StopMarks::withdrawStopRequest(const platform::Uuid& id) {
    if (stopRequestedFor_.erase(id) != 0) tell(listener_.stopRequestedForChanged);
}

// May call back twice, once for each set; the pending ids stay.
void StopMarks::clear(const platform::Uuid& id) {
    allowAutoRestart(id);
    withdrawStopRequest(id);
}

void StopMarks::setPendingStopIds(std::set<std::string> ids) {
    if (pendingStopIds_ == ids) return;
    pendingStopIds_ = std::move(ids);
    tell(listener_.pendingStopIdsChanged);
}

} // namespace runyard
