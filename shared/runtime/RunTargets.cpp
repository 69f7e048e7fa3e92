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
    return row.isProcessGroupAlive() || runSessionProven(row);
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
    return row.managerStartTvsec != 0 && row.managerPid != ::getpid() &&
           platform::isRunManager(row.managerPid, row.managerStartTvsec, row.runToken);
}

void signalManager(const RuntimeInstance& row, int signal) {
    if (managerProven(row)) platform::signalVerifiedProcess(row.managerPid, row.managerStartTvsec, signal);
}

} // namespace runyard::targets
