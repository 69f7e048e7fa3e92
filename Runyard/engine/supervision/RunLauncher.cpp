/*
 * Turns saved and ad-hoc commands into child processes and routes their output and exits back to
 * the entry. A command is split into parts; each part but the last runs as a chain step whose exit
 * handler starts the next, and the last goes to launchStep, which alone sets up the run's capture
 * and registry row. The handlers outlive the calls that create them, so they hold the launcher and
 * the entry weakly and do nothing once either is gone. Launched children stay in `liveChildren_`
 * until they exit, which is how endAllNow reaches them. A requested stop is honoured before each
 * launch and after each chain step.
 */
#include "Runyard/engine/supervision/RunLauncher.h"

#include <QPointer>
#include <algorithm>
#include <filesystem>

#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/HeapTrimmer.h"
#include "Runyard/engine/supervision/ProcessManagerHost.h"
#include "Runyard/engine/supervision/RunExitHandler.h"
#include "Runyard/engine/supervision/RunRecords.h"
#include "Runyard/engine/supervision/RunSignaller.h"
#include "Runyard/engine/supervision/StopMarks.h"
#include "shared/platform/Paths.h"
#include "shared/runtime/OutputWriter.h"

namespace runyard {

namespace {

std::string trimmedText(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// `index` counts from 1: 2 of 3 gives " (2/3)", while a command with a single part gets no suffix.
std::string stepSuffix(size_t index, size_t count) {
    return count >= 2 ? " (" + std::to_string(index) + "/" + std::to_string(count) + ")" : std::string();
}

// Here -1 stands for a failure without any child exit. The exit handler is not involved, so no
// automatic restart follows.
void noCommandToExecute(RunningProcess& entry) {
    entry.setStatus(ProcessStatus::crashed(-1));
    entry.setHasStartedThisSession(true);
    entry.appendErrorLine("✖ No command to execute");
}

// An entry that is starting, running or counting down to a restart has not ended, so start and
// runAdHoc only select it instead of relaunching it.
bool hasEndedForGood(const RunningProcess& entry) {
    return entry.status().is(ProcessStatus::Kind::crashed) || entry.status().is(ProcessStatus::Kind::stopped);
}

} // namespace

RunLauncher::RunLauncher(ProcessManagerHost* host, StopMarks& marks, RunRecords& records,
                         RunExitHandler& exits, HeapTrimmer& heapTrimmer, Restarts restarts, QObject* parent)
    : QObject(parent), host_(host), marks_(marks), records_(records), exits_(exits),
      heapTrimmer_(heapTrimmer), restarts_(std::move(restarts)),
      signaller_(std::make_shared<RunSignaller>()) {}

// The handlers are removed before the kill so that these exits are not reported, cannot start the
// next chain step, and cannot make the exit observer erase from `liveChildren_` while this loop
// walks it.
void RunLauncher::endAllNow() {
    for (auto& child : liveChildren_) {
        child->detachOutput();
        child->setTerminationHandler(nullptr);
        child->setExitObserver(nullptr);
        child->killGroupNow();
    }
    liveChildren_.clear();
}

// --- Entries ---

RunningProcessPtr RunLauncher::start(const CommandConfig& config) {
    if (!host_) return nullptr;
    ProcessManagerHost& state = *host_;
    for (const auto& entry : state.runningProcesses()) {
        if (entry->commandConfigId() != config.id) continue;
        // A pointer of its own keeps the entry alive whatever the calls below do to the host's
        // list.
        RunningProcessPtr found = entry;
        state.setSelectedProcessId(found->id());
        found->setCustomIconType(config.customIconType);
        if (hasEndedForGood(*found)) restarts_.saved(found);
        return found;
    }
    const std::string name = state.uniqueDisplayName(config);
    RunningProcessPtr entry = RunningProcess::createFromCommand(config, name, newBufferCapacity());
    // The entry joins the list before the directory is checked, so a missing directory shows up as
    // a crashed entry with an explanation and the caller still gets a non-null result.
    state.appendProcess(entry);
    if (ShellLauncher::isExistingDirectory(config.workingDirectory)) {
        state.updateLastRunTime(config);
        buildChain(entry, config);
    } else {
        failStart(*entry, config.workingDirectory);
    }
    return entry;
}

RunningProcessPtr RunLauncher::runAdHoc(const std::string& command, const std::string& workingDirectory) {
    if (!host_) return nullptr;
    ProcessManagerHost& state = *host_;
    for (const auto& entry : state.runningProcesses()) {
        // An ad-hoc entry has no saved id to match, so the exact command text and directory
        // identify it: the same command in two directories makes two entries.
        if (!entry->isAdHoc() || entry->commandText() != command ||
            entry->workingDirectory() != workingDirectory)
            continue;
        RunningProcessPtr found = entry;
        state.setSelectedProcessId(found->id());
        if (hasEndedForGood(*found)) restarts_.adHoc(found);
        return found;
    }
    RunningProcessPtr entry = RunningProcess::createAdHoc(command, workingDirectory, newBufferCapacity());
    state.appendProcess(entry);
    state.persistSidebarState();
    if (ShellLauncher::isExistingDirectory(workingDirectory)) {
        state.recordAdHocHistory(command, workingDirectory);
        runAdHocChain(entry, command, workingDirectory);
    } else {
        failStart(*entry, workingDirectory);
    }
    return entry;
}

int64_t RunLauncher::newBufferCapacity() const {
    // The settings offer up to 500000 lines; a value stored by other means is kept within reason.
    constexpr int64_t fallback = 100000, ceiling = 5000000;
    // A stored 0 or negative value gives 100000, 250000 is kept, and 8000000 is cut to 5000000.
    // The result is therefore at least 1, the smallest capacity a RingBuffer accepts.
    if (!host_) return fallback;
    const int64_t lines = host_->settingsStore().outputBufferSize();
    if (lines < 1) return fallback;
    return std::min(lines, ceiling);
}

// Called instead of building a chain, so no child is created and no run is recorded for this
// attempt.
void RunLauncher::failStart(RunningProcess& entry, const std::string& workingDirectory) {
    entry.setStatus(ProcessStatus::crashed(-1));
    entry.setHasStartedThisSession(true);
    entry.appendErrorLine("✖ Working directory does not exist: " + workingDirectory);
    entry.appendStatusLine("  Please verify the path exists and try again.");
}

void RunLauncher::beginRelaunch(RunningProcess& entry) {
    // The previous run's uptime has to be added before the start and end times below are replaced:
    // 60 seconds accumulated plus a run of 30 gives 90.
    entry.setAccumulatedUptime(entry.accumulatedUptime() + entry.uptime());
    entry.setRestartCount(entry.restartCount() + 1);
    entry.setStatus(ProcessStatus::starting());
    entry.setStartedAt(platform::now());
    entry.setEndedAt(std::nullopt);
}

// --- Chains ---

std::vector<ChainStep> RunLauncher::mainSteps(const std::string& command, const std::string& headerBase,
                                              std::string& finalCommand, std::string& finalSuffix) const {
    std::vector<std::string> parts;
    // Each part runs in a child of its own, started in the same working directory, so a directory
    // change in one part would be lost to the next. Such a command is kept whole and runs as a
    // single final step.
    if (CommandSplitter::containsDirectoryChange(command)) {
        std::string whole = trimmedText(command);
        if (!whole.empty()) parts.push_back(whole);
    } else {
        parts = CommandSplitter::splitChain(command);
    }
    std::vector<ChainStep> steps;
    // `finalCommand` stays empty here, which is how both callers recognise that there is nothing
    // to execute.
    if (parts.empty()) return steps;
    const size_t count = parts.size();
    // The loop stops before the last part, which is returned separately. Parts a, b and c give
    // steps a (1/3) and b (2/3), with c as `finalCommand` and " (3/3)" as its suffix.
    for (size_t i = 1; i < count; ++i) {
        const std::string label = "Step " + std::to_string(i) + "/" + std::to_string(count);
        steps.push_back(ChainStep{parts[i - 1], headerBase + stepSuffix(i, count), label, label, false});
    }
    finalCommand = parts.back();
    finalSuffix = stepSuffix(count, count);
    return steps;
}

void RunLauncher::buildChain(const RunningProcessPtr& entry, const CommandConfig& config) {
    std::optional<ChildEnvironment> environment;
    if (!config.environmentVariables.empty()) environment = config.environmentVariables;

    std::vector<ChainStep> steps;
    // Pre-commands are numbered apart from the main command: two of them before a three-part
    // command show as 1/2, 2/2, 1/3, 2/3, 3/3. One that is only white space counts as none.
    if (config.preCommand && !trimmedText(*config.preCommand).empty()) {
        const auto parts = CommandSplitter::splitChain(*config.preCommand);
        for (size_t i = 1; i <= parts.size(); ++i) {
            const std::string suffix = stepSuffix(i, parts.size());
            steps.push_back(ChainStep{parts[i - 1], "Running pre-command" + suffix, "Pre-command" + suffix,
                                      "Pre-command" + suffix, true});
        }
    }
    std::string finalCommand, finalSuffix;
    std::vector<ChainStep> middle = mainSteps(config.command, "Starting", finalCommand, finalSuffix);
    // This is checked before anything is launched, so the pre-commands do not run when no main
    // command would follow them.
    if (finalCommand.empty()) {
        noCommandToExecute(*entry);
        return;
    }
    steps.insert(steps.end(), middle.begin(), middle.end());
    launchChain(entry, std::move(steps), finalCommand, "Starting", finalSuffix, config.workingDirectory,
                environment, savedChainFailure(entry));
}

void RunLauncher::runAdHocChain(const RunningProcessPtr& entry, const std::string& command,
                                const std::string& workingDirectory) {
    std::string finalCommand, finalSuffix;
    std::vector<ChainStep> steps = mainSteps(command, "Starting ad-hoc", finalCommand, finalSuffix);
    if (finalCommand.empty()) {
        noCommandToExecute(*entry);
        return;
    }
    // An ad-hoc run carries no environment of its own, and its failure action differs from that of
    // a saved command.
    launchChain(entry, std::move(steps), finalCommand, "Starting ad-hoc command", finalSuffix,
                workingDirectory, std::nullopt, adHocChainFailure(entry));
}

void RunLauncher::launchChain(const RunningProcessPtr& entry, std::vector<ChainStep> steps,
                              const std::string& finalCommand, const std::string& finalHeader,
                              const std::string& finalSuffix, const std::string& workingDirectory,
                              const std::optional<ChildEnvironment>& environment, FailureAction failure) {
    if (steps.empty()) {
        launchStep(finalCommand, entry, workingDirectory, environment, finalHeader, finalSuffix);
        return;
    }
    QPointer<RunLauncher> self(this);
    std::weak_ptr<RunningProcess> weakEntry = entry;
    // The steps finish long after this call has returned, so the final command and its settings
    // are captured by value.
    Completion completion = [self, weakEntry, finalCommand, finalHeader, finalSuffix, workingDirectory,
                             environment] {
        auto target = weakEntry.lock();
        if (!self || !target) return;
        self->launchStep(finalCommand, target, workingDirectory, environment, finalHeader, finalSuffix);
    };
    runChainSteps(std::move(steps), 0, entry, workingDirectory, environment, std::move(completion),
                  std::move(failure));
}

// Goes through the exit handler, so a failed step of a saved command can lead to an automatic
// restart of the whole entry.
RunLauncher::FailureAction RunLauncher::savedChainFailure(const RunningProcessPtr& entry) {
    QPointer<RunLauncher> self(this);
    std::weak_ptr<RunningProcess> weakEntry = entry;
    return [self, weakEntry](const ChainStep& step, int status) {
        auto target = weakEntry.lock();
        if (!self || !target) return;
        self->exits_.savedChainFailed(target, step, status);
    };
}

// Only the status changes: a step that exits with 2 leaves the entry crashed with 2, and no
// automatic restart is considered.
RunLauncher::FailureAction RunLauncher::adHocChainFailure(const RunningProcessPtr& entry) {
    std::weak_ptr<RunningProcess> weakEntry = entry;
    return [weakEntry](const ChainStep&, int status) {
        if (auto target = weakEntry.lock()) target->setStatus(ProcessStatus::crashed(status));
    };
}

// More than a question: when the answer is no, the entry has already been marked as stopped and
// its open run finished. Callers must simply return without writing a status of their own.
bool RunLauncher::mayLaunch(const RunningProcessPtr& entry) {
    if (!quitting_ && !marks_.isStopRequested(entry->id())) return true;
    exits_.markStoppedByUser(entry);
    return false;
}

void RunLauncher::runChainSteps(std::vector<ChainStep> steps, size_t index, const RunningProcessPtr& entry,
                                const std::string& workingDirectory,
                                const std::optional<ChildEnvironment>& environment, Completion completion,
                                FailureAction failure) {
    if (!mayLaunch(entry)) return;
    // Reached once the steps have all exited with 0. Two steps make three calls, with index 0, 1
    // and 2, and the third launches the final command through `completion`.
    if (index >= steps.size()) {
        if (completion) completion();
        return;
    }
    const ChainStep step = steps[index];
    entry->setStatus(step.isPreCommand ? ProcessStatus::runningPreCommand() : ProcessStatus::running());
    entry->appendStatusLine("▶ " + step.headerLabel + ": " + step.command);
    entry->appendStatusLine("  Directory: " + platform::expandTilde(workingDirectory));
    entry->appendStatusLine(RunExitHandler::separatorLine);

    auto child = prepareChild(entry, step.command, workingDirectory, environment);
    entry->setHasStartedThisSession(true);

    QPointer<RunLauncher> self(this);
    std::weak_ptr<RunningProcess> weakEntry = entry;
    // The handler is set before the launch, so the child never runs without one. It copies the
    // whole chain state because the child's exit is what carries the chain forward.
    child->setTerminationHandler([self, weakEntry, step, steps, index, workingDirectory, environment,
                                  completion, failure](int status, bool bySignal) {
        auto target = weakEntry.lock();
        if (!self || !target) return;
        self->handleStepTermination(step, steps, index, target, workingDirectory, environment, completion,
                                    failure, status, bySignal);
    });
    // A step that cannot start ends the chain here without calling `failure`, so not even a saved
    // command is restarted automatically.
    if (auto error = child->launch()) {
        entry->appendErrorLine("✖ " + step.failureLabel + " failed to start: " + *error);
        entry->setStatus(ProcessStatus::crashed(-1));
        // A run continued from before an automatic restart ends here: nothing will restart it.
        if (records_.isOpen(*entry)) records_.finishRun(entry, -1);
        return;
    }
    // Only children that did launch are listed; the observer set in prepareChild takes them out
    // again on exit.
    liveChildren_.push_back(child);
}

void RunLauncher::handleStepTermination(const ChainStep& step, std::vector<ChainStep> steps, size_t index,
                                        const RunningProcessPtr& entry, const std::string& workingDirectory,
                                        const std::optional<ChildEnvironment>& environment,
                                        Completion completion, FailureAction failure, int status,
                                        bool bySignal) {
    // The rest of the step's output was handed over before its exit.
    entry->process = nullptr;
    entry->appendStatusLine(RunExitHandler::separatorLine);
    // The stop is looked at before the status, because a stopped step often exits with a non-zero
    // status and would otherwise be reported as a failure and might be restarted.
    if (marks_.isStopRequested(entry->id())) {
        exits_.markStoppedByUser(entry);
        return;
    }
    // Any non-zero status ends the chain, so later steps run only after success.
    if (status != 0) {
        entry->appendErrorLine("✖ " + step.failureLabel + " failed with exit code " + std::to_string(status));
        entry->appendStatusLine("  (" + RunExitHandler::exitCodeMeaning(status, bySignal) + ")");
        if (failure) failure(step, status);
        return;
    }
    entry->appendStatusLine("✓ " + step.successLabel + " completed successfully");
    entry->appendStatusLine("");
    // The next step starts from within this one's exit handling, which keeps the steps strictly
    // one after the other.
    runChainSteps(std::move(steps), index + 1, entry, workingDirectory, environment, std::move(completion),
                  std::move(failure));
}

// --- The final step ---

void RunLauncher::launchStep(const std::string& command, const RunningProcessPtr& entry,
                             const std::string& workingDirectory,
                             const std::optional<ChildEnvironment>& environment, const std::string& header,
                             const std::string& suffix) {
    // Checked again here because a single-part command arrives without passing through
    // runChainSteps.
    if (!mayLaunch(entry)) return;
    auto child = prepareChild(entry, command, workingDirectory, environment);
    QPointer<RunLauncher> self(this);
    std::weak_ptr<RunningProcess> weakEntry = entry;
    // Unlike a chain step's handler, this one hands the exit straight to the exit handler, which
    // reports it and decides on a restart.
    child->setTerminationHandler([self, weakEntry](int status, bool bySignal) {
        auto target = weakEntry.lock();
        if (!self || !target) return;
        self->exits_.handleTermination(target, status, bySignal);
    });

    // Both lines are kept in variables because the entry and the capture receive the same text,
    // for example "▶ Starting (3/3): " followed by the command.
    const std::string headerLine = "▶ " + header + suffix + ": " + command;
    const std::string directoryLine = "  Directory: " + platform::expandTilde(workingDirectory);
    entry->appendStatusLine(headerLine);
    entry->appendStatusLine(directoryLine);
    entry->appendStatusLine("  Shell: " +
                            std::filesystem::path(ShellLauncher::loginShell()).filename().string());
    entry->appendStatusLine(RunExitHandler::separatorLine);

    // The run's capture begins with the same two header lines; the child's lines follow them.
    const RunRecords::Capture capture = records_.prepareOutputCapture(entry);
    const std::shared_ptr<OutputWriter>& writer = capture.writer;
    // A writer that is not new belongs to a run kept open across an automatic restart. Without a
    // writer the command still runs, just uncaptured.
    const bool continuingRun = writer && !capture.isNew;
    // The header is written and the writer attached before the launch, since output can arrive as
    // soon as the child runs and must come after the header.
    if (writer) {
        writer->append(headerLine, OutputStreamKind::sys, platform::now());
        writer->append(directoryLine, OutputStreamKind::sys, platform::now());
        child->setCaptureWriter(writer);
    }

    // On failure nothing is registered and the child is not listed as live.
    if (auto error = child->launch()) {
        entry->setStatus(ProcessStatus::crashed(-1));
        entry->setHasStartedThisSession(true);
        entry->appendErrorLine("✖ Failed to start: " + *error);
        // A new writer was never the run's and goes unwritten. A run continued from before an automatic
        // restart ends here: nothing will restart it.
        if (entry->hasRegistryRow || continuingRun) records_.finishRun(entry, -1);
        return;
    }
    liveChildren_.push_back(child);
    entry->setStatus(ProcessStatus::running());
    entry->setHasStartedThisSession(true);

    std::optional<std::string> commandId;
    // An ad-hoc entry has no saved command, so the id stays unset for it.
    if (entry->commandConfigId()) commandId = entry->commandConfigId()->toString();
    // Registration waits for a successful launch, as the row describes a running child. The flag
    // set next tells a later failed relaunch that there is a row to finish.
    records_.registerRuntimeInstance(*entry, *child, commandId);
    entry->hasRegistryRow = true;
    // Only a new capture is begun; a continued run's was begun by an earlier launch.
    if (writer && capture.isNew) records_.beginOutputCapture(entry, capture, commandId);
}

// --- Children and their output ---

std::shared_ptr<ChildProcess> RunLauncher::prepareChild(const RunningProcessPtr& entry,
                                                        const std::string& command,
                                                        const std::string& workingDirectory,
                                                        const std::optional<ChildEnvironment>& environment) {
    auto child = ChildProcess::make(command, workingDirectory, environment);
    child->setSignaller(signaller_);
    // The entry gets its child before the launch, so handlers that fire early already find it
    // there.
    entry->process = child;
    QPointer<RunLauncher> self(this);
    std::weak_ptr<RunningProcess> weakEntry = entry;
    child->setOutputHandler([self, weakEntry](const std::vector<std::string>& lines, bool isError) {
        auto target = weakEntry.lock();
        if (!self || !target) return;
        self->appendProcessLines(lines, target.get(), isError);
    });
    // A strong pointer inside the child's own observer would make the child keep itself alive for
    // good.
    std::weak_ptr<ChildProcess> weakChild = child;
    child->setExitObserver([self, weakChild] {
        if (auto exited = weakChild.lock(); self && exited) std::erase(self->liveChildren_, exited);
    });
    return child;
}

void RunLauncher::appendProcessLines(const std::vector<std::string>& lines, RunningProcess* entry,
                                     bool isError) {
    if (!entry) return;
    // The reader thread has given these lines to the run's writer already. The buffer keeps copies made
    // here, so its long-lived text does not sit among the reader's short-lived strings and memory they
    // free can go back to the system.
    size_t bytes = 0;
    for (const std::string& line : lines) {
        entry->appendOutput(std::string(line), isError);
        bytes += line.size();
    }
    // One sum is reported per batch, counting text only: lines of 40 and 60 bytes report 100.
    heapTrimmer_.released(bytes);
}

} // namespace runyard
