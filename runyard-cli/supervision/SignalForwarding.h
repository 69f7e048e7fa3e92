#pragma once
// SIGINT, SIGTERM, SIGQUIT and SIGHUP (the terminal was closed) during a supervised run: the handlers
// note SIGINT, and SIGTERM or SIGHUP as a stop, for the supervision loop and hand every one to a
// forwarding thread, which sends it to the whole
// run (every member of the child's session, its shell frozen and ended after them: RunSession.h), so
// the command's own children and jobs stop too and nothing after an interrupted step runs. Signals
// reach the run only while its leader has not been reaped, so a reused process id is never signalled.
//
// A Ctrl-C is not left to the child alone: a command that ignores SIGINT would keep the run going for
// ever. When the run has not ended a while after the SIGINT (5 s), it gets SIGTERM, and SIGKILL after
// as long again; another Ctrl-C in the meantime sends SIGKILL to the whole run at once.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace runyard::cli {

class SignalForwarding {
  public:
    static constexpr std::chrono::milliseconds defaultEscalationDelay{5000};
    // The wait between the steps of a Ctrl-C's escalation (tests shorten or lengthen it).
    static void setEscalationDelay(std::chrono::milliseconds delay);

    // Installs the handlers and starts the forwarding thread, the only thread that takes the four
    // signals: the calling thread blocks them, and so do the threads it starts afterwards. SIGPIPE is
    // ignored (a closed terminal must not end the supervisor) and SIGCHLD gets its default
    // disposition, so children can be waited for. Calling it again while installed does nothing.
    static void install();
    // Restores the default dispositions of the four signals, stops the forwarding thread and unblocks
    // the signals in the calling thread.
    static void uninstall();

    // The run that forwarded signals go to: the child just launched (running `shell`), which leads its
    // own session. Signals that arrived since the launch are forwarded at once.
    static void setChildGroup(pid_t pgid, int64_t leaderStartTime, const std::string& shell = {});
    // No run any more: called after the leader has exited and before it is reaped.
    static void clearChildGroup();
    // The signal that a forwarded Ctrl-C, SIGTERM or SIGQUIT ended the run with (0: none). A shell
    // ended for it (frozen, then killed) reports this signal, not its SIGKILL.
    static int endingSignal();
    // How the command ended when this supervisor ended the run's frozen shell: the status the shell
    // would have reported (RunSession.h), after a freeze by another program (`runyard stop`, the app);
    // after one of ours, only an exit code the command chose (a script's trap). None otherwise.
    static std::optional<int> statusOfEndedShell();
};

} // namespace runyard::cli
