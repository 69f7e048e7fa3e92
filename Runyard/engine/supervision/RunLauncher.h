#pragma once
// Builds and starts runs. It finds or creates the entry of a saved or ad-hoc command in the owner's
// list, splits the command into a chain of steps, launches each step as a login-shell child with the
// command's environment, moves to the next step or hands a step's failure on, and makes the final step
// the run: its header lines, its output capture and its registry row (through the run's records). It
// keeps every child it launched until that child exits, so that quitting can end them, and launches
// nothing once quitting has begun. It changes the owner's entries, list and selection; exits go to the
// exit handler, and an ended entry started again goes to the `Restarts` it is given.
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Runyard/engine/supervision/ChainStep.h"
#include "Runyard/engine/supervision/RunningProcess.h"
#include "Runyard/engine/supervision/ShellLauncher.h"
#include "shared/catalogue/CommandConfig.h"

namespace runyard {

class ChildProcess;
class HeapTrimmer;
class ProcessManagerHost;
class RunExitHandler;
class RunRecords;
class RunSignaller;
class StopMarks;

class RunLauncher : public QObject {
    Q_OBJECT

  public:
    using Completion = std::function<void()>;
    using FailureAction = std::function<void(const ChainStep& step, int status)>;
    // Restarting by hand an entry that is started again after it ended.
    struct Restarts {
        std::function<void(const RunningProcessPtr&)> saved;
        std::function<void(const RunningProcessPtr&)> adHoc;
    };

    RunLauncher(ProcessManagerHost* host, StopMarks& marks, RunRecords& records, RunExitHandler& exits,
                HeapTrimmer& heapTrimmer, Restarts restarts, QObject* parent = nullptr);

    RunningProcessPtr start(const CommandConfig& config);
    RunningProcessPtr runAdHoc(const std::string& command, const std::string& workingDirectory);
    void buildChain(const RunningProcessPtr& entry, const CommandConfig& config);
    void runAdHocChain(const RunningProcessPtr& entry, const std::string& command,
                       const std::string& workingDirectory);
    void runChainSteps(std::vector<ChainStep> steps, size_t index, const RunningProcessPtr& entry,
                       const std::string& workingDirectory,
                       const std::optional<ChildEnvironment>& environment, Completion completion,
                       FailureAction failure);
    void launchStep(const std::string& command, const RunningProcessPtr& entry,
                    const std::string& workingDirectory, const std::optional<ChildEnvironment>& environment,
                    const std::string& header, const std::string& suffix);
    void appendProcessLines(const std::vector<std::string>& lines, RunningProcess* entry, bool isError);
    // The entry's counters and times as a relaunch begins.
    static void beginRelaunch(RunningProcess& entry);

    // Children launched and not yet seen to exit (also those of removed entries).
    const std::vector<std::shared_ptr<ChildProcess>>& liveChildren() const { return liveChildren_; }
    // Every child still known is ended at once, without its handlers.
    void endAllNow();
    // From now on nothing is launched.
    void beginQuitting() { quitting_ = true; }
    // Who sends the signals of the children launched from now on.
    const std::shared_ptr<RunSignaller>& signaller() const { return signaller_; }
    void setSignaller(std::shared_ptr<RunSignaller> signaller) { signaller_ = std::move(signaller); }

  private:
    int64_t newBufferCapacity() const;
    void failStart(RunningProcess& entry, const std::string& workingDirectory);
    void launchChain(const RunningProcessPtr& entry, std::vector<ChainStep> steps,
                     const std::string& finalCommand, const std::string& finalHeader,
                     const std::string& finalSuffix, const std::string& workingDirectory,
                     const std::optional<ChildEnvironment>& environment, FailureAction failure);
    std::vector<ChainStep> mainSteps(const std::string& command, const std::string& headerBase,
                                     std::string& finalCommand, std::string& finalSuffix) const;
    FailureAction savedChainFailure(const RunningProcessPtr& entry);
    static FailureAction adHocChainFailure(const RunningProcessPtr& entry);
    void handleStepTermination(const ChainStep& step, std::vector<ChainStep> steps, size_t index,
                               const RunningProcessPtr& entry, const std::string& workingDirectory,
                               const std::optional<ChildEnvironment>& environment, Completion completion,
                               FailureAction failure, int status, bool bySignal);
    std::shared_ptr<ChildProcess> prepareChild(const RunningProcessPtr& entry, const std::string& command,
                                               const std::string& workingDirectory,
                                               const std::optional<ChildEnvironment>& environment);
    bool mayLaunch(const RunningProcessPtr& entry);

    ProcessManagerHost* host_;
    StopMarks& marks_;
    RunRecords& records_;
    RunExitHandler& exits_;
    HeapTrimmer& heapTrimmer_;
    Restarts restarts_;
    std::vector<std::shared_ptr<ChildProcess>> liveChildren_;
    // Set when quitting begins; no child is launched after it.
    bool quitting_ = false;
    std::shared_ptr<RunSignaller> signaller_;
};

} // namespace runyard
