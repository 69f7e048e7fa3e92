#pragma once
// The app's single supervisor of runs, created by the application state on first use. It starts saved
// and ad-hoc commands as chains of login-shell steps, takes in their output, reports and classifies every
// exit, restarts (by hand and automatically after a countdown), stops, interrupts and removes entries,
// and ends every child it started when the app quits. Main thread only; registry and output-store
// writes run in order on one background executor.
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Runyard/engine/supervision/BackgroundExecutor.h"
#include "Runyard/engine/supervision/HeapTrimmer.h"
#include "Runyard/engine/supervision/ProcessManagerHost.h"
#include "Runyard/engine/supervision/RunSignaller.h"
#include "Runyard/engine/supervision/RunningProcess.h"
#include "Runyard/engine/supervision/ShellLauncher.h"
#include "shared/catalogue/CommandConfig.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

class ChildProcess;
class OutputStore;
class OutputWriter;
class RegistryWatcher;
class RestartCountdown;
class RuntimeRegistry;

// One step of a command chain.
struct ChainStep {
    std::string command;
    std::string headerLabel;
    std::string successLabel;
    std::string failureLabel;
    bool isPreCommand = false;
    bool operator==(const ChainStep&) const = default;
};

class ProcessManager : public QObject {
    Q_OBJECT

  public:
    using Completion = std::function<void()>;
    using FailureAction = std::function<void(const ChainStep& step, int status)>;
    using QuitReply = std::function<void()>;

    // The line between a run's header or summary and the command's own output.
    static constexpr const char* separatorLine = "─────────────────────────────────────";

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
    RunningProcessPtr start(const CommandConfig& config);
    // The same for a command typed by the user.
    RunningProcessPtr runAdHoc(const std::string& command, const std::string& workingDirectory);
    void buildChain(const RunningProcessPtr& entry, const CommandConfig& config);
    void runAdHocChain(const RunningProcessPtr& entry, const std::string& command,
                       const std::string& workingDirectory);
    // Launches the non-final step at `index`, or runs `completion` past the last one.
    void runChainSteps(std::vector<ChainStep> steps, size_t index, const RunningProcessPtr& entry,
                       const std::string& workingDirectory,
                       const std::optional<ChildEnvironment>& environment, Completion completion,
                       FailureAction failure);
    // Launches the final step of a chain: it becomes the run (registry row, output capture).
    void launchStep(const std::string& command, const RunningProcessPtr& entry,
                    const std::string& workingDirectory, const std::optional<ChildEnvironment>& environment,
                    const std::string& header, const std::string& suffix);

    // --- Output and exits ---
    // Splits a decoded chunk into lines for the entry's buffer and the run's writer.
    void appendProcessOutput(const std::string& text, RunningProcess* entry, bool isError);
    // Lines a child's reader thread split (and gave to the run's writer) reach the entry's buffer.
    void appendProcessLines(const std::vector<std::string>& lines, RunningProcess* entry, bool isError);
    void handleTermination(const RunningProcessPtr& entry, int status, bool bySignal = false);
    void markStoppedByUser(const RunningProcessPtr& entry);
    bool shouldSuppressAutoRestart(const RunningProcess& entry) const;
    // Ends the stored run: "■ Exited with code <status>", then the writer is closed and the run finished.
    void finishOutputCapture(const RunningProcessPtr& entry, int status);
    // Asks for a heap trim once the writers closing now have made their last write.
    void trimAfterWriterClosed();
    // What a status means. `bySignal`: the status is the number of the signal that ended the child.
    static std::string exitCodeMeaning(int status, bool bySignal = false);

    // --- Restarts ---
    void restart(const RunningProcessPtr& entry);
    void restartAdHoc(const RunningProcessPtr& entry);
    void restartRunning(const RunningProcessPtr& entry);
    // True when a relaunch is under way or counting down; a negative delay schedules nothing.
    bool scheduleAutoRestart(const RunningProcessPtr& entry, int64_t delaySeconds);
    void cancelAutoRestart(const RunningProcessPtr& entry);
    void cancelRestartTask(const RunningProcess& entry);
    bool hasRestartTask(const platform::Uuid& id) const { return restartTasks_.count(id) > 0; }

    // --- Stopping ---
    void stop(const RunningProcessPtr& entry);
    void forceStop(const RunningProcessPtr& entry);
    void sendInterrupt(const RunningProcessPtr& entry);
    void sendEndOfInput(const RunningProcessPtr& entry);
    void removeProcess(const RunningProcessPtr& entry);
    void releaseProcessResources(const RunningProcessPtr& entry);
    bool hasRunningAppProcesses() const;
    std::vector<std::string> runningAppProcessNames() const;
    // Ends every child the engine started: SIGTERM to each group, up to about 10 s of polling, SIGKILL to
    // the survivors, then the cleanup; `reply` runs at the end (the answer to the pending quit), once
    // every signal has been sent.
    void terminateAllForQuit(QuitReply reply);
    // A run that the command-line tool supervises: flag its command's rows and run the stop ladder.
    void requestStopForToolRun(const RunningProcessPtr& entry, bool force);
    // Stops the tool's run of an adopted entry, then runs the command as the app's own child.
    void restartToolRun(const RunningProcessPtr& entry, const CommandConfig& config);
    // Runs an earlier session of the app started that are still alive go to the application state.
    void detectOrphanedRuns();

    // --- Background loops (ProcessManagerBackground.cpp) ---
    // Starts the memory statistics (every 2 s) and, with a registry, asks for the registry watcher
    // (every 0.5 s); a second call does nothing.
    void startBackgroundTasks();
    // With a registry, emits registryWatchRequested.
    void startRegistryWatcher();
    // Deletes again the rows of ended runs whose delete failed, each only while it still holds the run
    // as it ended (a relaunch under the same id keeps its new row). The registry watcher calls it before
    // each pass, so a row left by a full disk goes once the registry takes writes again.
    void retryUndeletedRegistryRows();
    // One measurement of the resident memory of each active entry's process tree.
    void updateMemoryStats();

    // --- State ---
    ProcessManagerHost* host() const { return host_; }
    const std::shared_ptr<RuntimeRegistry>& registry() const { return registry_; }
    const std::shared_ptr<OutputStore>& outputStore() const { return outputStore_; }
    const std::unordered_set<platform::Uuid>& suppressAutoRestartFor() const {
        return suppressAutoRestartFor_;
    }
    const std::unordered_set<platform::Uuid>& stopRequestedFor() const { return stopRequestedFor_; }
    const std::set<std::string>& pendingStopIds() const { return pendingStopIds_; }
    void setPendingStopIds(std::set<std::string> ids);
    std::shared_ptr<OutputWriter> outputWriter(const platform::Uuid& id) const;
    // Children launched and not yet seen to exit (also those of removed entries).
    size_t liveChildCount() const { return liveChildren_.size(); }
    BackgroundExecutor& executor() { return executor_; }
    // Who sends the signals of the children launched from now on (tests put one in between).
    void setRunSignaller(std::shared_ptr<RunSignaller> signaller) { signaller_ = std::move(signaller); }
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
    friend class RestartCountdown;
    friend class RegistryWatcher;

    int64_t newBufferCapacity() const;
    void failStart(RunningProcess& entry, const std::string& workingDirectory);
    void launchChain(const RunningProcessPtr& entry, std::vector<ChainStep> steps,
                     const std::string& finalCommand, const std::string& finalHeader,
                     const std::string& finalSuffix, const std::string& workingDirectory,
                     const std::optional<ChildEnvironment>& environment, FailureAction failure);
    std::vector<ChainStep> mainSteps(const std::string& command, const std::string& headerBase,
                                     std::string& finalCommand, std::string& finalSuffix) const;
    FailureAction savedChainFailure(const RunningProcessPtr& entry);
    FailureAction adHocChainFailure(const RunningProcessPtr& entry);
    void handleStepTermination(const ChainStep& step, std::vector<ChainStep> steps, size_t index,
                               const RunningProcessPtr& entry, const std::string& workingDirectory,
                               const std::optional<ChildEnvironment>& environment, Completion completion,
                               FailureAction failure, int status, bool bySignal);
    std::shared_ptr<ChildProcess> prepareChild(const RunningProcessPtr& entry, const std::string& command,
                                               const std::string& workingDirectory,
                                               const std::optional<ChildEnvironment>& environment);
    void childExited(const std::shared_ptr<ChildProcess>& child);
    // The writer a launch captures into: the run's open writer, or a new suspended one that is not yet
    // the run's (none when capture is off or the store is absent).
    struct Capture {
        std::shared_ptr<OutputWriter> writer;
        bool isNew = false;
        int64_t firstSeq = 0; // of a new writer: above 1 when the run already holds lines
    };
    Capture prepareOutputCapture(const RunningProcessPtr& entry);
    // A new writer becomes the run's: the run's row is begun in the background, then the writer resumed.
    void beginOutputCapture(const RunningProcessPtr& entry, const Capture& capture,
                            const std::optional<std::string>& commandId);
    void registerRuntimeInstance(const RunningProcess& entry, const ChildProcess& child,
                                 const std::optional<std::string>& commandId);
    void deleteRegistryRow(const RunningProcess& entry);
    // The run's writer tells the entry, as a status line, when its lines stop reaching the output store
    // and how many were lost once they reach it again.
    void watchCaptureFailures(const RunningProcessPtr& entry, OutputWriter& writer);
    // The run is over: its registry row goes and its stored run is finished.
    void finishRun(const RunningProcessPtr& entry, int status);
    void relaunchAfterExit(const RunningProcessPtr& entry, const std::optional<CommandConfig>& config,
                           const std::string& adHocCommand, const std::string& adHocDirectory);
    void beginRelaunch(RunningProcess& entry);
    void countdownFinished(const RunningProcessPtr& entry);
    void dropRestartTask(const platform::Uuid& id);
    void stopEntry(const RunningProcessPtr& entry, bool force);
    // `signalled`: signals were asked for, and the reply waits until they are sent.
    void finishQuit(QuitReply reply, bool signalled);

    bool insertId(std::unordered_set<platform::Uuid>& set, const platform::Uuid& id);
    bool eraseId(std::unordered_set<platform::Uuid>& set, const platform::Uuid& id);
    void clearStopMarks(const platform::Uuid& id);

    ProcessManagerHost* host_;
    std::unordered_map<platform::Uuid, std::unique_ptr<RestartCountdown>> restartTasks_;
    std::unordered_set<platform::Uuid> suppressAutoRestartFor_;
    std::unordered_set<platform::Uuid> stopRequestedFor_;
    std::shared_ptr<RuntimeRegistry> registry_;
    std::set<std::string> pendingStopIds_;
    std::shared_ptr<OutputStore> outputStore_;
    std::unordered_map<platform::Uuid, std::shared_ptr<OutputWriter>> outputWriters_;

    // The next line number of each run this session has captured, so a relaunch into the same run id
    // continues its numbering instead of writing over stored lines.
    std::unordered_map<platform::Uuid, int64_t> nextSeqByRun_;
    // The status of each entry's last exit, for finishing a run whose restart was cancelled.
    std::unordered_map<platform::Uuid, int> lastExitStatus_;
    std::vector<std::shared_ptr<ChildProcess>> liveChildren_;
    // Set when quitting begins; no child is launched after it.
    bool quitting_ = false;
    // Registry rows of ended runs whose delete failed (a full disk, a locked file), as they were read
    // then. Used on the executor's worker only.
    std::shared_ptr<std::vector<RuntimeInstance>> undeletedRows_ =
        std::make_shared<std::vector<RuntimeInstance>>();
    BackgroundExecutor executor_;
    std::shared_ptr<RunSignaller> signaller_ = std::make_shared<RunSignaller>();
    HeapTrimmer heapTrimmer_;
};

} // namespace runyard
