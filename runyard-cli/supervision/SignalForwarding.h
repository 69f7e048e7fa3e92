#pragma once
// SIGINT, SIGTERM and SIGQUIT during a supervised run: the handlers note SIGINT and SIGTERM for the
// supervision loop and hand every one of the three to a forwarding thread, which sends it to the
// child's whole process group, so the command's own children stop too. Signals reach the group only
// while its leader has not been reaped, so a reused process id is never signalled.
//
// A Ctrl-C is not left to the child alone: a shell still starting up, or a command that ignores SIGINT,
// would keep the run going for ever. When the child has not ended a while after the SIGINT
// reached its group (5 s), the group gets SIGTERM, and SIGKILL after as long again; another Ctrl-C in the
// meantime takes the next step at once.
#include <sys/types.h>

#include <chrono>
#include <cstdint>

namespace runyard::cli {

class SignalForwarding {
  public:
    static constexpr std::chrono::milliseconds defaultEscalationDelay{5000};
    // The wait between the steps of a Ctrl-C's escalation (tests shorten or lengthen it).
    static void setEscalationDelay(std::chrono::milliseconds delay);

    // Installs the handlers and starts the forwarding thread; SIGPIPE is ignored (a closed terminal
    // must not end the supervisor) and SIGCHLD gets its default disposition, so children can be waited
    // for. Calling it again while installed does nothing.
    static void install();
    // Restores the default dispositions of the three signals and stops the forwarding thread.
    static void uninstall();

    // The group that forwarded signals go to: the child just launched, which leads its own group.
    // Signals that arrived since the launch are forwarded at once.
    static void setChildGroup(pid_t pgid, int64_t leaderStartTime);
    // No group any more: called after the leader has exited and before it is reaped.
    static void clearChildGroup();
};

// Sends `signal` to the group of a child that has exited but is not yet reaped (its zombie keeps the
// group id from being reused). Refuses group ids <= 1 and our own group. True when sent.
bool signalHeldGroup(pid_t pgid, int signal);

// Whether any live process other than `except` belongs to process group `pgid`.
bool processGroupHasMembers(pid_t pgid, pid_t except);

} // namespace runyard::cli
