#pragma once
// Who a stop may signal, decided from a registry row. Whatever the registry holds (a forged row, a row
// of an earlier boot, ids that a later process or session got), a process is signalled only when it
// proves that it belongs to the row's run (RunMembership.h): the run's session holds a process with the
// row's run token, or the manager holds the run's marker. A row without a token proves nothing.
#include "shared/platform/RunSession.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::targets {

// The row's leaf leads a session of its own (every run started by the app or the tool).
bool leadsSession(const RuntimeInstance& row);

// The row's session is there and proven to be the run's.
bool runSessionProven(const RuntimeInstance& row);

// Something of the run that a stop may signal is alive and proven: its session, or a leaf that leads
// none and carries the token itself.
bool runAlive(const RuntimeInstance& row);

// The row's manager is alive (start-time test) and holds the run's marker; this process counts too.
bool managerMarked(const RuntimeInstance& row);

// The row's leaf is alive (start-time test) and a child of its marked manager: a command that replaced
// its environment (or wrote over it) proves itself this way.
bool leafOfMarkedManager(const RuntimeInstance& row);

// Signals every process of the run's session (platform::signalRun), or the leaf alone when it leads no
// session, only once the run is proven. Nothing is sent otherwise.
void signalRun(const RuntimeInstance& row, int signal, platform::FrozenLeader frozen);

// Ends a frozen leading shell whose command has gone (platform::releaseFrozenLeader), for a proven run.
void releaseFrozenLeader(const RuntimeInstance& row, int signal, platform::FrozenLeader frozen);

// The row's manager process, when it proves to be the run's manager (never this process).
bool managerProven(const RuntimeInstance& row);
void signalManager(const RuntimeInstance& row, int signal);

} // namespace runyard::targets
