#include "shared/runtime/RunTargets.h"

#include <signal.h>
#include <unistd.h>

#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunMembership.h"

namespace runyard::targets {

bool leadsSession(const RuntimeInstance& row) {
    return row.pgid > 1 && row.pgid == row.leafPid && row.startTvsec != 0;
}

bool runSessionProven(const RuntimeInstance& row) {
    return leadsSession(row) && platform::sessionBelongsToRun(row.pgid, row.startTvsec, row.runToken);
}

bool runAlive(const RuntimeInstance& row) {
    if (leadsSession(row)) return runSessionProven(row);
    return isRegisteredProcessAlive(row.leafPid, row.startTvsec) && platform::carriesRunToken(row.leafPid, row.runToken);
}

bool managerMarked(const RuntimeInstance& row) {
    return row.managerStartTvsec != 0 && platform::isRunManager(row.managerPid, row.managerStartTvsec, row.runToken);
}

bool leafOfMarkedManager(const RuntimeInstance& row) {
    // The leaf is tested again once its parent was read: that parent was the registered leaf's, not a
    // later process's with its id.
    return row.managerPid > 1 && isRegisteredProcessAlive(row.leafPid, row.startTvsec) &&
           platform::parentOf(row.leafPid) == row.managerPid && managerMarked(row) &&
           isRegisteredProcessAlive(row.leafPid, row.startTvsec);
}

void signalRun(const RuntimeInstance& row, int signal, platform::FrozenLeader frozen) {
    if (row.pgid <= 1) return;
    if (leadsSession(row)) {
        if (runSessionProven(row)) platform::signalRun(row.pgid, row.startTvsec, signal, {}, frozen);
        return;
    }
    if (platform::carriesRunToken(row.leafPid, row.runToken))
        platform::signalVerifiedProcess(row.leafPid, row.startTvsec, signal);
}

void releaseFrozenLeader(const RuntimeInstance& row, int signal, platform::FrozenLeader frozen) {
    if (runSessionProven(row)) platform::releaseFrozenLeader(row.pgid, row.startTvsec, signal, frozen);
}

bool managerProven(const RuntimeInstance& row) {
    return row.managerPid != ::getpid() && managerMarked(row);
}

void signalManager(const RuntimeInstance& row, int signal) {
    if (managerProven(row)) platform::signalVerifiedProcess(row.managerPid, row.managerStartTvsec, signal);
}

} // namespace runyard::targets

namespace runyard {

InstanceLiveness RuntimeInstance::liveness() const {
    // Only the run's token proves anything: ids and start times alone are passed by a later session,
    // a process of a later boot (the registry outlives a reboot) or a forged row. A row without a token
    // proves nothing.
    if (runToken.empty()) return InstanceLiveness::dead;
    // The leaf led its own session: what it started lives on in that session after the leaf (and its
    // supervisor) died, and is still the run, to be seen and stopped, as long as it proves that it is.
    if (targets::runAlive(*this) || targets::leafOfMarkedManager(*this)) return InstanceLiveness::leafAlive;
    if (targets::managerMarked(*this)) return InstanceLiveness::managerAlive;
    return InstanceLiveness::dead;
}

} // namespace runyard
