#pragma once
// The app's single supervisor of runs, created by the application state on first use, and the one face
// the rest of the app sees of it. It starts saved and ad-hoc commands as chains of login-shell steps,
// takes in their output, reports and classifies every exit, restarts (by hand and automatically after a
// countdown), stops, interrupts and removes entries, and ends every child it started when the app quits.
// Each of those jobs is done by a part it owns (the launcher, the exit handler, the restart policy, the
// restarter, the stopper, the tool-run control, the run's records, the stop marks and the memory
// statistics loop); the manager only wires them together and passes each call to its part.
// Main thread only; registry and output-store writes run in order on one background executor.
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Runyard/engine/supervision/BackgroundExecutor.h"
#include "Runyard/engine/supervision/ChainStep.h"
#include "Runyard/engine/supervision/HeapTrimmer.h"
#include "Runyard/engine/supervision/MemoryStatisticsLoop.h"
#include "Runyard/engine/supervision/ProcessManagerHost.h"
#include "Runyard/engine/supervision/RestartPolicy.h"
#include "Runyard/engine/supervision/RunExitHandler.h"
#include "Runyard/engine/supervision/RunLauncher.h"
#include "Runyard/engine/supervision/RunRecords.h"
#include "Runyard/engine/supervision/RunRestarter.h"
#include "Runyard/engine/supervision/RunStopper.h"
#include "Runyard/engine/supervision/RunningProcess.h"
#include "Runyard/engine/supervision/ShellLauncher.h"
#include "Runyard/engine/supervision/StopMarks.h"
#include "Runyard/engine/supervision/ToolRunControl.h"
#include "shared/catalogue/CommandConfig.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

class OutputStore;
class OutputWriter;
class RunSignaller;

class ProcessManager : public QObject {
    Q_OBJECT

  public:
    using Completion = RunLauncher::Completion;
    using FailureAction = RunLauncher::FailureAction;
    using QuitReply = RunStopper::QuitReply;

    // The line between a run's header or summary and the command's own output.
    static constexpr const char* separatorLine = RunExitHandler::separatorLine;

    // Uses the process-wide registry and output store (each null when it could not be opened). `host`
    // owns the manager and outlives it.
    explicit ProcessManager(ProcessManagerHost* host);
    // Opens those two ahead of the first manager, from any thread. A failure is left to the constructor,
    // which tries again.
    static void openSharedStores();
    ProcessManager(ProcessManagerHost* host, std::shared_ptr<RuntimeRegistry> registry,
                   std::shared_ptr<OutputStore> outputStore);
    // Closes the writers of runs still open (their lines are stored) and ends every child still running.
    ~ProcessManager() override;

    // --- Starting ---
    // Starts or reselects the saved command's entry; null only when the application state is gone.
    RunningProcessPtr start(const CommandConfig& config) { return launcher_.start(config); }
    // The same for a command typed by the user.
    RunningProcessPtr runAdHoc(const std::string& command, const std::string& workingDirectory) {
        return launcher_.runAdHoc(command, workingDirectory);
    }
    void buildChain(const RunningProcessPtr& entry, const CommandConfig& config) {
        launcher_.buildChain(entry, config);
    }
    void runAdHocChain(const RunningProcessPtr& entry, const std::string& command,
                       const std::string& workingDirectory) {
        launcher_.runAdHocChain(entry, command, workingDirectory);
    }
    // Launches the non-final step at `index`, or runs `completion` past the last one.
    void runChainSteps(std::vector<ChainStep> steps, size_t index, const RunningProcessPtr& entry,
                       const std::string& workingDirectory,
                       const std::optional<ChildEnvironment>& environment, Completion completion,
                       FailureAction failure) {
        launcher_.runChainSteps(std::move(steps), index, entry, workingDirectory, environment,
                                std::move(completion), std::move(failure));
    }
    // Launches the final step of a chain: it becomes the run (registry row, output capture).
    void launchStep(const std::string& command, const RunningProcessPtr& entry,
                    const std::string& workingDirectory, const std::optional<ChildEnvironment>& environment,
                    const std::string& header, const std::string& suffix) {
        launcher_.launchStep(command, entry, workingDirectory, environment, header, suffix);
    }

    // --- Output and exits ---
    // Lines a child's reader thread split (and gave to the run's writer) reach the entry's buffer.
    void appendProcessLines(const std::vector<std::string>& lines, RunningProcess* entry, bool isError) {
        launcher_.appendProcessLines(lines, entry, isError);
    }
    void handleTermination(const RunningProcessPtr& entry, int status, bool bySignal = false) {
        exits_.handleTermination(entry, status, bySignal);
    }
    void markStoppedByUser(const RunningProcessPtr& entry) { exits_.markStoppedByUser(entry); }
    // Ends the stored run: "■ Exited with code <status>", then the writer is closed and the run finished.
    void finishOutputCapture(const RunningProcessPtr& entry, int status) {
        records_.finishOutputCapture(entry, status);
    }
    // Asks for a heap trim once the writers closing now have made their last write.
    void trimAfterWriterClosed() { records_.trimAfterWriterClosed(); }
    // What a status means. `bySignal`: the status is the number of the signal that ended the child.
    static std::string exitCodeMeaning(int status, bool bySignal = false) {
        return RunExitHandler::exitCodeMeaning(status, bySignal);
    }

    // --- Restarts ---
    void restart(const RunningProcessPtr& entry) { restarter_.restart(entry); }
    void restartAdHoc(const RunningProcessPtr& entry) { restarter_.restartAdHoc(entry); }
    // Restarts an active entry. A run of the command-line tool shown here is stopped through the
    // registry first and then runs as the app's own child.
    void restartRunning(const RunningProcessPtr& entry) { restarter_.restartRunning(entry); }
    // True when a relaunch is under way or counting down; a negative delay schedules nothing.
    bool scheduleAutoRestart(const RunningProcessPtr& entry, int64_t delaySeconds) {
        return restarts_.scheduleAutoRestart(entry, delaySeconds);
    }
    void cancelAutoRestart(const RunningProcessPtr& entry) { restarts_.cancelAutoRestart(entry); }
    void cancelRestartTask(const RunningProcess& entry) { restarts_.cancel(entry.id()); }
    bool hasRestartTask(const platform::Uuid& id) const { return restarts_.isCountingDown(id); }

    // --- Stopping ---
    // SIGTERM (forceStop: SIGKILL) to the run. A run of the command-line tool shown here has its
    // command's rows flagged in the registry and the stop ladder run on it instead.
    void stop(const RunningProcessPtr& entry) { stopper_.stop(entry, false); }
    void forceStop(const RunningProcessPtr& entry) { stopper_.stop(entry, true); }
    void sendInterrupt(const RunningProcessPtr& entry) { stopper_.sendInterrupt(entry); }
    void sendEndOfInput(const RunningProcessPtr& entry) { stopper_.sendEndOfInput(entry); }
    void removeProcess(const RunningProcessPtr& entry) { stopper_.removeProcess(entry); }
    void releaseProcessResources(const RunningProcessPtr& entry) {
        RunStopper::releaseProcessResources(entry);
    }
    bool hasRunningAppProcesses() const { return stopper_.hasRunningAppProcesses(); }
    std::vector<std::string> runningAppProcessNames() const { return stopper_.runningAppProcessNames(); }
    // Ends every child the engine started: SIGTERM to each group, up to about 10 s of polling, SIGKILL to
    // the survivors, then the cleanup; `reply` runs at the end (the answer to the pending quit), once
    // every signal has been sent.
    void terminateAllForQuit(QuitReply reply) { stopper_.terminateAllForQuit(std::move(reply)); }
    // Runs an earlier session of the app started that are still alive go to the application state.
    void detectOrphanedRuns() { toolRuns_.detectOrphanedRuns(); }

    // --- Background loops ---
    // Starts the memory statistics (every 2 s) and, with a registry, asks for the registry watcher
    // (every 0.5 s); a second call does nothing.
    void startBackgroundTasks();
    // With a registry, emits registryWatchRequested.
    void startRegistryWatcher();
    // Deletes again the rows of ended runs whose delete failed, each only while it still holds the run
    // as it ended (a relaunch under the same id keeps its new row). The registry watcher calls it before
    // each pass, so a row left by a full disk goes once the registry takes writes again.
    void retryUndeletedRegistryRows() { records_.retryUndeletedRegistryRows(); }
    // For the registry watcher, when a tool run it shows has ended: its row goes, and so do its marks.
    void deleteRegistryRow(const RunningProcess& entry) { records_.deleteRegistryRow(entry); }
    void clearStopMarks(const platform::Uuid& id) { marks_.clear(id); }
    // One measurement of the resident memory of each active entry's process tree.
    void updateMemoryStats() { memoryLoop_.updateMemoryStats(); }

    // --- State ---
    ProcessManagerHost* host() const { return host_; }
    const std::shared_ptr<RuntimeRegistry>& registry() const { return records_.registry(); }
    const std::shared_ptr<OutputStore>& outputStore() const { return records_.outputStore(); }
    const std::unordered_set<platform::Uuid>& suppressAutoRestartFor() const {
        return marks_.suppressAutoRestartFor();
    }
    const std::unordered_set<platform::Uuid>& stopRequestedFor() const { return marks_.stopRequestedFor(); }
    const std::set<std::string>& pendingStopIds() const { return marks_.pendingStopIds(); }
    void setPendingStopIds(std::set<std::string> ids) { marks_.setPendingStopIds(std::move(ids)); }
    std::shared_ptr<OutputWriter> outputWriter(const platform::Uuid& id) const {
        return records_.outputWriter(id);
    }
    // Children launched and not yet seen to exit (also those of removed entries).
    size_t liveChildCount() const { return launcher_.liveChildren().size(); }
    BackgroundExecutor& executor() { return executor_; }
    // Who sends the signals of the children launched from now on (tests put one in between).
    void setRunSignaller(std::shared_ptr<RunSignaller> signaller) {
        launcher_.setSignaller(std::move(signaller));
    }
    const HeapTrimmer& heapTrimmer() const { return heapTrimmer_; }

  signals:
    void restartTasksChanged();
    void suppressAutoRestartForChanged();
    void stopRequestedForChanged();
    void pendingStopIdsChanged();
    void outputWritersChanged();
    // The loop of the registry watcher (toolruns/RegistryWatcher, made by the manager's owner) should
    // run.
    void registryWatchRequested();

  private:
    ProcessManagerHost* host_;
    BackgroundExecutor executor_;
    HeapTrimmer heapTrimmer_;
    StopMarks marks_;
    RunRecords records_;
    RestartPolicy restarts_;
    RunExitHandler exits_;
    RunLauncher launcher_;
    ToolRunControl toolRuns_;
    RunRestarter restarter_;
    RunStopper stopper_;
    MemoryStatisticsLoop memoryLoop_;
};

} // namespace runyard
