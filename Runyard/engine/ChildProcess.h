#pragma once
// One child of the engine: a login shell launched in a new session (its process group is its pid),
// with its three pipes. Its output is decoded as UTF-8 per stream (a character cut between two reads is
// completed by the next) and handed to the output handler on the main thread as it arrives; its exit is
// handed to the termination handler afterwards, from the event loop, never from inside Qt's own signal.
// Group signals go only to the group we started, checked against the leader's recorded start time.
#include <QProcess>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Runyard/engine/OutputIntake.h"
#include "Runyard/engine/ShellLauncher.h"

namespace runyard {

class ChildProcess : public std::enable_shared_from_this<ChildProcess> {
  public:
    // Decoded text of one read (possibly several lines) and whether it came from standard error.
    using OutputHandler = std::function<void(std::string text, bool isError)>;
    // The termination status: the exit code, or the number of the signal that ended the child.
    using TerminationHandler = std::function<void(int status)>;

    // Configured, not launched.
    static std::shared_ptr<ChildProcess> make(const std::string& command, const std::string& workingDirectory,
                                              const std::optional<ChildEnvironment>& environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Launches and waits until the shell runs or failed to. On failure returns the description.
    std::optional<std::string> launch();

    void setOutputHandler(OutputHandler handler) { outputHandler_ = std::move(handler); }
    void setTerminationHandler(TerminationHandler handler) { terminationHandler_ = std::move(handler); }
    // Told first when the exit is handled, whatever termination handler is installed by then.
    void setExitObserver(std::function<void()> observer) { exitObserver_ = std::move(observer); }
    // The readability handlers are removed: later output is read and discarded.
    void detachOutput() { outputHandler_ = nullptr; }
    bool hasOutputHandler() const { return static_cast<bool>(outputHandler_); }

    // The child still runs (its exit has not been seen).
    bool isRunning() const;
    // The child has exited but its termination handler has not run yet.
    bool isExitPending() const { return exited_ && !exitDelivered_; }
    bool isExitDelivered() const { return exitDelivered_; }

    pid_t pid() const { return pid_; }
    pid_t pgid() const { return pgid_; }
    // The leader's start time in whole seconds since boot; 0 when it could not be read.
    int64_t startTime() const { return startTime_; }

    // Sends `signal` to the child's process group when that group is still the one we started.
    bool signalGroup(int signal) const;

    // Standard input: closing it is the end of input (Ctrl+D). True while it is open.
    bool hasInput() const { return inputOpen_; }
    void closeInput();

    // Called by the manager's teardown: ends the group at once so that nothing outlives the app.
    void killGroupNow();

  private:
    ChildProcess() = default;
    void readChannel(QProcess::ProcessChannel channel);
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void deliverExit();

    std::unique_ptr<QProcess> process_;
    Utf8StreamDecoder outDecoder_, errDecoder_;
    OutputHandler outputHandler_;
    TerminationHandler terminationHandler_;
    std::function<void()> exitObserver_;
    pid_t pid_ = 0;
    pid_t pgid_ = 0;
    int64_t startTime_ = 0;
    bool started_ = false;
    bool exited_ = false;
    bool exitDelivered_ = false;
    int status_ = 0;
    bool inputOpen_ = false;
};

} // namespace runyard
