#pragma once
// A run is a session: its login shell leads it, and everything the command starts stays in it (job
// control gives jobs process groups of their own, never sessions of their own). The shell gets a
// pseudo-terminal as its controlling terminal, so that an interactive shell finds the terminal it
// expects (bash and dash otherwise print job-control warnings); the command's standard streams stay
// the supervisor's pipes. The run has nobody at a keyboard: what it writes to the terminal (/dev/tty)
// is read by the supervisor into the run's output, and a read from it ends at once with end of input.
//
// Signalling a run reaches every member of the session. An interactive shell ignores SIGTERM and,
// after an interrupted step, would go on with the rest of a list, so while the shell leads the run it
// is frozen (SIGSTOP) before the command's processes get the signal, and ended (SIGKILL) once they are
// gone: nothing after the interrupted step runs, as in a terminal. A command that sets traps (`trap`,
// fish's event handlers) is different: its shell gets the signal itself, with the command's processes,
// when it takes that signal (it does not ignore it; for SIGINT, which every interactive shell catches,
// when the command traps SIGINT), so that its trap runs and the run ends as the trap chooses, as in a
// terminal. A shell whose command line traps its exit (and not the signal) is frozen as any other, and
// let go instead of ended once its command has gone, to end the command line and run that trap
// (LeaderRelease). A signal that none of the command's processes can take (they ignore or block it)
// leaves the shell running, as a terminal's Ctrl-C to such a command does; one that lands between two
// steps leaves it running when the next step would ignore it too (the command line ignores it with
// `trap ''` and the shell hands that on), so that a stop's later, stronger signal ends the command
// however its steps fall. A leader that is no longer
// an interactive shell (the shell replaced itself with the command) gets the signal itself. A signal
// reaches the processes that exist when it is sent, as a terminal's Ctrl-C does. One that lands while
// the shell forks the next step still reaches that step: the session is looked at again until nobody
// new appears, and a child that took the signal before it exec'd its program gets it again. What a
// process that took the signal starts after it (a trap's commands, a script's cleanup: their ids were
// given out after the signal went out) is never sent it; only the next signal reaches it, so a cleanup
// runs to its end. A bash whose command line traps its exit is let go without an interrupt of its own
// once its step has ended on one, so that it runs the trap also after the line's last step.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runyard::platform {

class ControllingTerminal {
  public:
    // A new pseudo-terminal; none when the system has none to give. Nothing it is sent is echoed or
    // converted (a line written to it reads back from the supervisor's side as written), and a read
    // from it returns at once with what is there: nothing, that is end of input.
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
    // A descriptor of its own (close-on-exec, above the standard three) on the supervisor's side, to
    // read what the run writes to the terminal. The terminal is held open from our side too (a shell
    // need not keep it open, and a command opens it anew each time) until releaseHold() or the end of
    // this object; from then on the reader reads until nothing of the run has the terminal open any
    // more, then fails (EIO). -1 when it cannot be made.
    int readerDescriptor() const;
    // Called once the run's shell has exited.
    void releaseHold();

    // In a child that has just called setsid(): makes the terminal its controlling terminal.
    // Async-signal-safe (open, ioctl, close).
    static void attachInChild(const char* path);

  private:
    ControllingTerminal(int master, int hold, std::string path) : master_(master), hold_(hold), path_(std::move(path)) {}
    int master_ = -1;
    int hold_ = -1;
    std::string path_;
};

// Live members (zombies excluded) of session `sid` other than `except`, started at or after `notBefore`
// (whole seconds since boot): a process started before the run cannot belong to it.
std::vector<pid_t> sessionMembers(pid_t sid, int64_t notBefore, pid_t except = 0);

// The command text of a shell's "-c" sets traps of its own (`trap`, zsh's TRAPINT-style functions and
// zshexit, fish's --on-signal and --on-event handlers).
bool commandSetsTraps(const std::string& commandText);
// ... and one of them is for SIGINT.
bool commandTrapsInterrupt(const std::string& commandText);
// ... and one of them ignores `signal` (`trap '' INT`; SIGINT and SIGTERM are told).
bool commandIgnores(const std::string& commandText, int signal);
// ... and one of them is for the shell's exit (`trap … EXIT`, zsh's zshexit).
bool commandTrapsExit(const std::string& commandText);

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
    bool leaderLetGo = false;  // ... and was already let go to run its exit trap (LeaderRelease)
};

// What became of a frozen leading shell: still waiting for its command's processes, ended, or let go
// to end by itself. A shell whose command line traps its exit is let go once its command has gone,
// with the signal on which it ends the command line and runs that trap, as it would in a terminal: the
// interrupt, after which bash ends its command line and dash reads its standard input (at its end, it
// exits); for a stop, the hang-up of a terminal going away when the shell takes it (bash, zsh), else
// the interrupt. Its exit status is then the run's. `running`: the shell is not frozen (any more);
// another program that signalled the run too may have let it go.
enum class LeaderRelease { waiting, ended, letGo, running };

// Sends `signal` to the run whose session `sid` was led by a process started at `leaderStartTime`.
// Refused for a session id <= 1, our own session or group, and a leader that fails the start-time test
// (a reused id); a leader that has exited (or is the caller's unreaped child) leaves its members, which
// are still signalled. SIGKILL ends every member, the leader included, at once.
RunSignalResult signalRun(pid_t sid, int64_t leaderStartTime, int signal, const std::string& shellPath = {},
                          FrozenLeader frozen = FrozenLeader::endHere);

// A frozen leading shell whose command's processes are all gone is ended now (or let go).
// `signal`, when known, is the one the run was sent: a member that would end on it and still lives
// gets it again (it started its program only after the signal went out). `commandStatus`, when given,
// receives how the command ended as the shell would have reported it (an exit code, or 128 + the
// signal): the status of the shell's most recently started child that ended, which the frozen shell
// could not reap; none when no child of it had ended since the shell was frozen (the signal came while
// the shell itself was busy, as in its profile).
LeaderRelease releaseFrozenLeader(pid_t sid, int64_t leaderStartTime, int signal = 0,
                                  FrozenLeader frozen = FrozenLeader::endHere,
                                  std::optional<int>* commandStatus = nullptr);

// The leading shell is frozen and nothing of its command is left; `commandStatus` then receives how the
// command ended, as releaseFrozenLeader tells it. Nothing is changed.
bool frozenLeaderIsAlone(pid_t sid, int64_t leaderStartTime, std::optional<int>* commandStatus = nullptr);

// Whether anything of the run is alive: its leader (start-time test) or any member of its session.
bool runIsAlive(pid_t sid, int64_t leaderStartTime);

} // namespace runyard::platform
