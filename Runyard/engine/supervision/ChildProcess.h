#pragma once
// One child of the engine: a login shell launched as the leader of a new session with a terminal of its
// own as controlling terminal (RunSession.h), every signal at its default disposition and none blocked
// (ChildProcessSpawn.h). Standard input is a pipe of ours (closing it is the end of input). Standard
// output and error are pipes of our own, read, with what the run writes to its terminal (taken as
// standard output), by a reader thread that decodes each read as UTF-8 (a character cut between two
// reads is completed by the next) and cuts it into lines; the lines reach the output handler on the main
// thread in arrival order, a bounded amount at a time, so a flood of output neither stalls the event
// loop nor piles up in memory (the child waits when the main thread is behind). The exit reaches the
// termination handler after the output that preceded it, from the event loop, never from inside the
// spawn's own exit notification. Signals reach the whole run (every member of its session), only while
// the session is the one we started, checked against the leader's start time; they are sent by the run
// signaller's thread, never on the main thread (RunSignaller.h).
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Runyard/engine/supervision/ChildProcessSpawn.h"
#include "Runyard/engine/supervision/OutputIntake.h"
#include "Runyard/engine/supervision/PendingLines.h"
#include "Runyard/engine/supervision/RunSignaller.h"
#include "Runyard/engine/supervision/ShellLauncher.h"
#include "shared/platform/RunSession.h"

class QTimer;

namespace runyard {

class OutputWriter;

class ChildProcess : public std::enable_shared_from_this<ChildProcess> {
  public:
    // Lines of one read, in order, and whether they came from standard error.
    using OutputHandler = std::function<void(const std::vector<std::string>& lines, bool isError)>;
    // The termination status: the exit code, or the number of the signal that ended the child (then
    // `bySignal` is true). A run ended by our signal reports that signal, whatever ended its shell.
    using TerminationHandler = std::function<void(int status, bool bySignal)>;

    // How long the exit waits for the pipes to reach their end once the child has exited (a background
    // process may hold them open); later output is not read.
    static constexpr int drainGraceMilliseconds = 2000;
    // A read that ends inside a line waits for the rest of it (a program may write one line in several
    // pieces, wherever its own buffer or our reads cut it). Only when nothing more has come for this long
    // is the piece a line of its own, so a prompt without a line break still shows; a child descheduled
    // for a moment on a busy machine does not get its line cut.
    static constexpr int partialLineWaitMilliseconds = 50;
    // A line longer than this is handed over in pieces of this size.
    static constexpr size_t maxPartialLineBytes = 64 * 1024;
    // Decoded output waiting for the main thread beyond which the reader stops reading.
    static constexpr size_t maxQueuedBytes = 1 << 20;
    // The main thread hands the event loop back after this long even with lines still waiting.
    static constexpr qint64 sliceNanoseconds = 5'000'000;

    // Configured, not launched.
    static std::shared_ptr<ChildProcess> make(const std::string& command, const std::string& workingDirectory,
                                              const std::optional<ChildEnvironment>& environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The run's writer: the reader thread appends every line to it as it reads them (standard output
    // as "out", standard error as "err"), so capture never waits for the main thread and the main thread
    // never waits for the writer. Set before launch; lines written to it before are stored first.
    void setCaptureWriter(std::shared_ptr<OutputWriter> writer) { captureWriter_ = std::move(writer); }

    // Starts the shell; on a failure returns the description.
    std::optional<std::string> launch();

    void setOutputHandler(OutputHandler handler) { outputHandler_ = std::move(handler); }
    void setTerminationHandler(TerminationHandler handler) { terminationHandler_ = std::move(handler); }
    // Told first when the exit is handled, whatever termination handler is installed by then.
    void setExitObserver(std::function<void()> observer) { exitObserver_ = std::move(observer); }
    // The readability handlers are removed: later output is read and discarded.
    void detachOutput() { outputHandler_ = nullptr; }

    // The child still runs (its exit has not been seen).
    bool isRunning() const;
    // The child has exited but its termination handler has not run yet.
    bool isExitPending() const { return exited_ && !exitDelivered_; }

    pid_t pid() const { return pid_; }
    pid_t pgid() const { return pgid_; }
    // The leader's start time in whole seconds since boot; 0 when it could not be read.
    int64_t startTime() const { return startTime_; }
    // The run token in the child's environment (RunMembership.h), stored in its registry row.
    const std::string& runToken() const { return runToken_; }

    // Who sends this child's signals; a signaller shared by the children that were given none by default.
    // Set before the first signal.
    void setSignaller(std::shared_ptr<RunSignaller> signaller) { signaller_ = std::move(signaller); }

    // Asks for `signal` to reach the whole run while it is still the one we started: every member of its
    // session, the shell frozen and ended after its command (RunSession.h). Returns at once, the signal
    // sent after those asked for before it; false when the child has exited (nothing is sent).
    bool signalGroup(int signal);

    // Standard input: closing it is the end of input (Ctrl+D).
    void closeInput();

    // Ends the group before it returns (teardown of the engine): nothing outlives the app.
    void killGroupNow();

  private:
    struct Batch {
        std::vector<std::string> lines;
        bool isError = false;
        size_t bytes = 0;
    };

    ChildProcess() = default;
    void readLoop(int outFd, int errFd, int terminalFd, int wakeFd);
    // Hands complete text of one stream over: to the capture writer, then queued for the main thread.
    bool handOver(const std::string& text, bool isError);
    bool enqueue(Batch batch); // reader thread; false when told to stop
    void drain(bool everything);
    void onFinished(int exitCode, bool bySignal);
    RunSignaller& signaller();
    void signalled(int signal, const platform::RunSignalResult& result);
    void releaseFrozenShell();
    void shellLetGo();
    // The run's status is the exit code its command chose, once both that and the shell's end are known.
    void reportCommandExitCode();
    void readerFinished();
    void deliverExit();
    void stopReader();

    std::unique_ptr<ChildProcessSpawn> process_;
    std::shared_ptr<OutputWriter> captureWriter_; // read by the reader thread only after launch
    OutputHandler outputHandler_;
    TerminationHandler terminationHandler_;
    std::function<void()> exitObserver_;
    pid_t pid_ = 0;
    pid_t pgid_ = 0;
    int64_t startTime_ = 0;
    std::string runToken_;
    bool started_ = false;
    bool exited_ = false;
    bool exitDelivered_ = false;
    bool exitScheduled_ = false;
    int status_ = 0;
    bool bySignal_ = false;
    bool inputOpen_ = false;
    // The last signal sent to end the run (0: none); its shell, frozen, is ended once the rest is gone.
    int endingSignal_ = 0;
    std::optional<int> commandExitCode_; // ... and the exit code its command chose as it ended
    bool endedForSignal_ = false;         // the frozen shell was ended (SIGKILL) for endingSignal_
    bool exitAwaitsRelease_ = false;      // deliverExit waits for the look under way (releasingShell_)
    std::unique_ptr<QTimer> frozenShell_;
    bool releasingShell_ = false; // a look at the frozen shell is under way on the signaller's thread
    std::shared_ptr<RunSignaller> signaller_;
    std::optional<platform::ControllingTerminal> terminal_;
    std::unique_ptr<QTimer> drainGrace_;

    // Shared with the reader thread.
    std::mutex mutex_;
    std::condition_variable space_;
    std::deque<Batch> queue_;
    size_t queuedBytes_ = 0;
    bool drainScheduled_ = false;
    bool readerDone_ = false;
    bool stopping_ = false;
    int wakeFd_ = -1;
    std::thread reader_;
};

} // namespace runyard
