#pragma once
// The program of one ChildProcess, started with posix_spawn: the child runs on the app's memory until it
// executes the program (nothing of the app is copied), as the leader of a new session with every signal
// at its default disposition and none blocked. Its standard input is a pipe of ours (closing it is the
// end of input); its exit is seen through a pidfd watched by the event loop, so nothing waits for it.
// Lives on the thread whose event loop handles the exit; it also serves that thread as the context of
// the ChildProcess's queued work.
#include <sys/types.h>

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Runyard/engine/supervision/ShellLauncher.h"

class QSocketNotifier;

namespace runyard {

class ChildProcessSpawn : public QObject {
  public:
    // The exit code, or the number of the signal that ended the program (then `bySignal` is true).
    using FinishedHandler = std::function<void(int status, bool bySignal)>;

    explicit ChildProcessSpawn(ShellLauncher::ShellInvocation invocation);
    ~ChildProcessSpawn() override;
    ChildProcessSpawn(const ChildProcessSpawn&) = delete;
    ChildProcessSpawn& operator=(const ChildProcessSpawn&) = delete;

    const std::string& program() const { return invocation_.program; }

    // Starts the program with `outputFd` and `errorFd` as its standard output and error and, when
    // `terminalPath` is not empty, that terminal as its controlling terminal. Returns once the program
    // runs, or the description of why it could not be started.
    std::optional<std::string> start(int outputFd, int errorFd, const std::string& terminalPath);

    // Told once, from the event loop, when the program has exited.
    void setFinishedHandler(FinishedHandler handler) { finishedHandler_ = std::move(handler); }

    pid_t pid() const { return pid_; }
    // Started and its exit not collected yet.
    bool isRunning() const { return pid_ > 0 && !finished_; }

    void closeInput();
    // SIGKILL to the program itself (not its session).
    void kill();
    // Blocks until the program has exited, at most `milliseconds`; the finished handler is not told.
    // For teardown only.
    bool waitForFinished(int milliseconds);

  private:
    // Collects the exit when there is one; true when the program has exited.
    bool collect();

    ShellLauncher::ShellInvocation invocation_;
    FinishedHandler finishedHandler_;
    pid_t pid_ = 0;
    bool finished_ = false;
    int status_ = 0;
    bool bySignal_ = false;
    int input_ = -1;
    int pidFd_ = -1;
    std::unique_ptr<QSocketNotifier> exitNotifier_;
};

} // namespace runyard
