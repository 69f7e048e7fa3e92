#pragma once
// A run is a session: its login shell leads it, and everything the command starts stays in it (job
// control gives jobs process groups of their own, never sessions of their own). The shell gets a
// pseudo-terminal as its controlling terminal, only so that an interactive shell finds the terminal it
// expects (bash and dash otherwise print job-control warnings); the command's standard streams stay
// the supervisor's pipes.
//
// Signalling a run reaches every member of the session. An interactive shell ignores SIGTERM and,
// after an interrupted step, would go on with the rest of a list, so while the shell leads the run it
// is frozen (SIGSTOP) before the command's processes get the signal, and ended (SIGKILL) once they are
// gone: nothing after the interrupted step runs, as in a terminal. A leader that is no longer an
// interactive shell (the shell replaced itself with the command) gets the signal itself. A signal that
// lands while the shell forks the next step still reaches that step: the session is looked at again
// until nobody new appears, and a child that took the signal before it exec'd its program gets it again.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runyard::platform {

class ControllingTerminal {
  public:
    // A new pseudo-terminal; none when the system has none to give.
    static std::optional<ControllingTerminal> open();
    ControllingTerminal(ControllingTerminal&& other) noexcept;
    ControllingTerminal& operator=(ControllingTerminal&& other) noexcept;
    ControllingTerminal(const ControllingTerminal&) = delete;
    ControllingTerminal& operator=(const ControllingTerminal&) = delete;
    ~ControllingTerminal();

    // The terminal's path, opened by the child after setsid() to make it the controlling terminal.
    const char* path() const { return path_.c_str(); }
    // The supervisor's side; kept open for as long as the run's shell lives.
    int master() const { return master_; }

    // In a child that has just called setsid(): makes the terminal its controlling terminal.
    // Async-signal-safe (open, ioctl, close).
    static void attachInChild(const char* path);

  private:
    ControllingTerminal(int master, std::string path) : master_(master), path_(std::move(path)) {}
    int master_ = -1;
    std::string path_;
};

// Live members (zombies excluded) of session `sid` other than `except`, started at or after `notBefore`
// (whole seconds since boot): a process started before the run cannot belong to it.
std::vector<pid_t> sessionMembers(pid_t sid, int64_t notBefore, pid_t except = 0);

// The process runs one of the system's shells (/etc/shells), or the program at `shellPath`.
bool runsShell(pid_t pid, const std::string& shellPath = {});

// ... and was started interactive ("-i" among its options), as every run's login shell is.
bool isInteractiveShell(pid_t pid, const std::string& shellPath = {});

// Who ends a frozen leading shell once its command has gone: the caller, or the run's own supervisor
// (the shell's parent), which first reads how the command ended (releaseFrozenLeader) so that it
// reports that and not the shell's SIGKILL.
enum class FrozenLeader { endHere, leaveToSupervisor };

struct RunSignalResult {
    bool sent = false;         // some member of the run received the signal
    bool leaderFrozen = false; // the leading shell waits, stopped, for the command's processes to end
};

// Sends `signal` to the run whose session `sid` was led by a process started at `leaderStartTime`.
// Refused for a session id <= 1, our own session or group, and a leader that fails the start-time test
// (a reused id); a leader that has exited (or is the caller's unreaped child) leaves its members, which
// are still signalled. SIGKILL ends every member, the leader included, at once.
RunSignalResult signalRun(pid_t sid, int64_t leaderStartTime, int signal, const std::string& shellPath = {},
                          FrozenLeader frozen = FrozenLeader::endHere);

// A frozen leading shell whose command's processes are all gone is ended now. True when it was.
// `signal`, when known, is the one the run was sent: a member that would end on it and still lives
// gets it again (it started its program only after the signal went out). `commandStatus`, when given,
// receives how the command ended as the shell would have reported it (an exit code, or 128 + the
// signal): the status of the shell's most recently started child that ended, which the frozen shell
// could not reap; none when no child of it had ended.
bool releaseFrozenLeader(pid_t sid, int64_t leaderStartTime, int signal = 0,
                         FrozenLeader frozen = FrozenLeader::endHere,
                         std::optional<int>* commandStatus = nullptr);

// Whether anything of the run is alive: its leader (start-time test) or any member of its session.
bool runIsAlive(pid_t sid, int64_t leaderStartTime);

} // namespace runyard::platform
