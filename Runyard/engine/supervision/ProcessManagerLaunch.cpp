// Starting saved and ad-hoc commands, building their chains and launching each step.
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <filesystem>

#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "shared/platform/Paths.h"
#include "shared/platform/ProcessInfo.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/OutputWriter.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

namespace {

std::string trimmedText(const std::string& text) {
    // Only whitespace at the two ends goes, so a text of nothing but blanks becomes empty, which
    // the callers treat as no command.
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string stepSuffix(size_t index, size_t count) {
    // The index counts from 1: step 2 of 3 gives " (2/3)". A single part gets no counter, so its
    // header stays plain.
    return count >= 2 ? " (" + std::to_string(index) + "/" + std::to_string(count) + ")" : std::string();
}

} // namespace

// Keeps one entry per saved command, found by its config id. An existing entry is selected and
// relaunched only when it has crashed or stopped; in other states it is left as it is. Otherwise a
// new entry is added and its chain started.
RunningProcessPtr ProcessManager::start(const CommandConfig& config) {
    if (!host_) return nullptr;
    ProcessManagerHost& state = *host_;
    for (const auto& entry : state.runningProcesses()) {
        if (entry->commandConfigId() != config.id) continue;
        // A copy of the pointer, because the loop variable refers into the host's list: the calls
        // below may change that list, and the copy keeps the entry alive and valid to return.
        RunningProcessPtr found = entry;
        state.setSelectedProcessId(found->id());
        found->setCustomIconType(config.customIconType);
        if (found->status().is(ProcessStatus::Kind::crashed) ||
            found->status().is(ProcessStatus::Kind::stopped))
            restart(found);
        return found;
    }
    const std::string name = state.uniqueDisplayName(config);
    RunningProcessPtr entry = RunningProcess::createFromCommand(config, name, newBufferCapacity());
    // Added before the directory is checked, so a start that fails still has an entry to show its
    // error in.
    state.appendProcess(entry);
    if (ShellLauncher::isExistingDirectory(config.workingDirectory)) {
        state.updateLastRunTime(config);
        buildChain(entry, config);
    } else {
        failStart(*entry, config.workingDirectory);
    }
    return entry;
}

RunningProcessPtr ProcessManager::runAdHoc(const std::string& command, const std::string& workingDirectory) {
    if (!host_) return nullptr;
    ProcessManagerHost& state = *host_;
    for (const auto& entry : state.runningProcesses()) {
        // Both strings must be equal for an entry to be reused: the same command in another
        // directory gets an entry of its own.
        if (!entry->isAdHoc() || entry->commandText() != command ||
            entry->workingDirectory() != workingDirectory)
            continue;
        RunningProcessPtr found = entry;
        state.setSelectedProcessId(found->id());
        if (found->status().is(ProcessStatus::Kind::crashed) ||
            found->status().is(ProcessStatus::Kind::stopped))
            restartAdHoc(found);
        return found;
    }
    RunningProcessPtr entry = RunningProcess::createAdHoc(command, workingDirectory, newBufferCapacity());
    state.appendProcess(entry);
    state.persistSidebarState();
    if (ShellLauncher::isExistingDirectory(workingDirectory)) {
        // Recorded only once the directory is known to exist, so a start refused for its directory
        // leaves no history record.
        state.recordAdHocHistory(command, workingDirectory);
        runAdHocChain(entry, command, workingDirectory);
    } else {
        failStart(*entry, workingDirectory);
    }
    return entry;
}

void ProcessManager::failStart(RunningProcess& entry, const std::string& workingDirectory) {
    // The status -1 stands for a start that never had a process; an empty command and a failed
    // launch use it too.
    entry.setStatus(ProcessStatus::crashed(-1));
    entry.setHasStartedThisSession(true);
    entry.appendErrorLine("✖ Working directory does not exist: " + workingDirectory);
    entry.appendStatusLine("  Please verify the path exists and try again.");
}

// Splits a command into the steps before the last, which are returned, and the last one, which
// goes out through finalCommand and finalSuffix because it is launched differently. Parts A, B and
// C give the steps "Step 1/3" and "Step 2/3", then C with " (3/3)". With no parts the two outputs
// are left untouched, so callers pass empty strings and test finalCommand.
std::vector<ChainStep> ProcessManager::mainSteps(const std::string& command, const std::string& headerBase,
                                                 std::string& finalCommand, std::string& finalSuffix) const {
    std::vector<std::string> parts;
    // Each step is a child of its own, started in the same working directory, so a directory
    // change in one step would be lost in the next. Such a command is kept whole and runs as a
    // single step.
    if (CommandSplitter::containsDirectoryChange(command)) {
        std::string whole = trimmedText(command);
        if (!whole.empty()) parts.push_back(whole);
    } else {
        parts = CommandSplitter::splitChain(command);
    }
    std::vector<ChainStep> steps;
    if (parts.empty()) return steps;
    const size_t count = parts.size();
    for (size_t i = 1; i < count; ++i) {
        const std::string label = "Step " + std::to_string(i) + "/" + std::to_string(count);
        steps.push_back(ChainStep{parts[i - 1], headerBase + stepSuffix(i, count), label, label, false});
    }
    finalCommand = parts.back();
    finalSuffix = stepSuffix(count, count);
    return steps;
}

// Puts the pre-command's parts before the main command's and counts the two separately: two parts
// each show as 1/2, 2/2, 1/2, 2/2. The pre-command steps carry the isPreCommand flag, which
// selects the entry's status while they run and the extra line when one fails.
void ProcessManager::buildChain(const RunningProcessPtr& entry, const CommandConfig& config) {
    std::optional<ChildEnvironment> environment;
    if (!config.environmentVariables.empty()) environment = config.environmentVariables;

    std::vector<ChainStep> steps;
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
    // Tested before anything is launched, so a pre-command does not run when there is no main
    // command to follow it.
    if (finalCommand.empty()) {
        entry->setStatus(ProcessStatus::crashed(-1));
        entry->setHasStartedThisSession(true);
        entry->appendErrorLine("✖ No command to execute");
        return;
    }
    steps.insert(steps.end(), middle.begin(), middle.end());
    launchChain(entry, std::move(steps), finalCommand, "Starting", finalSuffix, config.workingDirectory,
                environment, savedChainFailure(entry));
}

// The ad-hoc counterpart of buildChain(): no pre-command, no environment of its own, and a failure
// action that does not restart. Headers differ by position: of two parts, the first reads
// "Starting ad-hoc (1/2)" and the last "Starting ad-hoc command (2/2)".
void ProcessManager::runAdHocChain(const RunningProcessPtr& entry, const std::string& command,
                                   const std::string& workingDirectory) {
    std::string finalCommand, finalSuffix;
    std::vector<ChainStep> steps = mainSteps(command, "Starting ad-hoc", finalCommand, finalSuffix);
    if (finalCommand.empty()) {
        entry->setStatus(ProcessStatus::crashed(-1));
        entry->setHasStartedThisSession(true);
        entry->appendErrorLine("✖ No command to execute");
        return;
    }
    launchChain(entry, std::move(steps), finalCommand, "Starting ad-hoc command", finalSuffix,
                workingDirectory, std::nullopt, adHocChainFailure(entry));
}

// Wraps the launch of the final command in a completion, so it starts only after each earlier step
// has exited with 0. With no earlier steps it is launched directly.
void ProcessManager::launchChain(const RunningProcessPtr& entry, std::vector<ChainStep> steps,
                                 const std::string& finalCommand, const std::string& finalHeader,
                                 const std::string& finalSuffix, const std::string& workingDirectory,
                                 const std::optional<ChildEnvironment>& environment, FailureAction failure) {
    if (steps.empty()) {
        launchStep(finalCommand, entry, workingDirectory, environment, finalHeader, finalSuffix);
        return;
    }
    QPointer<ProcessManager> self(this);
    std::weak_ptr<RunningProcess> weakEntry = entry;
    Completion completion = [self, weakEntry, finalCommand, finalHeader, finalSuffix, workingDirectory,
                             environment] {
        auto target = weakEntry.lock();
        if (!self || !target) return;
        self->launchStep(finalCommand, target, workingDirectory, environment, finalHeader, finalSuffix);
    };
    runChainSteps(std::move(steps), 0, entry, workingDirectory, environment, std::move(completion),
                  std::move(failure));
}

// Launches one step and returns without waiting for it. The chain goes on from the child's exit:
// the termination handler calls handleStepTermination(), which calls this again with the next
// index.
void ProcessManager::runChainSteps(std::vector<ChainStep> steps, size_t index, const RunningProcessPtr& entry,
                                   const std::string& workingDirectory,
                                   const std::optional<ChildEnvironment>& environment, Completion completion,
                                   FailureAction failure) {
    // Repeated for every step, since a stop or a quit can arrive while an earlier one runs. It
    // also comes before the completion, so a stop after the last step still keeps the final
    // command from starting.
    if (quitting_ || stopRequestedFor_.count(entry->id())) {
        markStoppedByUser(entry);
        return;
    }
    if (index >= steps.size()) {
        if (completion) completion();
        return;
    }
    const ChainStep step = steps[index];
    entry->setStatus(step.isPreCommand ? ProcessStatus::runningPreCommand() : ProcessStatus::running());
    entry->appendStatusLine("▶ " + step.headerLabel + ": " + step.command);
    entry->appendStatusLine("  Directory: " + platform::expandTilde(workingDirectory));
    entry->appendStatusLine(separatorLine);

    auto child = prepareChild(entry, step.command, workingDirectory, environment);
    entry->setHasStartedThisSession(true);

    QPointer<ProcessManager> self(this);
    std::weak_ptr<RunningProcess> weakEntry = entry;
    // Installed before launch(), so even a child that exits at once is reported. It carries copies
    // of the whole chain state, because nothing else remembers which step comes next.
    child->setTerminationHandler([self, weakEntry, step, steps, index, workingDirectory, environment,
                                  completion, failure](int status, bool bySignal) {
        auto target = weakEntry.lock();
        if (!self || !target) return;
        self->handleStepTermination(step, steps, index, target, workingDirectory, environment, completion,
                                    failure, status, bySignal);
    });
    // launch() returns an error text, or nothing on success. The failure action is not run for a
    // step that could not start, so no automatic restart follows.
    if (auto error = child->launch()) {
        entry->appendErrorLine("✖ " + step.failureLabel + " failed to start: " + *error);
        entry->setStatus(ProcessStatus::crashed(-1));
        // A run continued from before an automatic restart ends here: nothing will restart it.
        if (entry->hasRegistryRow || outputWriters_.count(entry->id())) finishRun(entry, -1);
        return;
    }
    // Reached only by children that did start; a failed launch has returned above.
    liveChildren_.push_back(child);
}

void ProcessManager::launchStep(const std::string& command, const RunningProcessPtr& entry,
                                const std::string& workingDirectory,
                                const std::optional<ChildEnvironment>& environment, const std::string& header,
                                const std::string& suffix) {
    // A command with a single part comes here without passing through runChainSteps(), so the
    // check is needed here as well.
    if (quitting_ || stopRequestedFor_.count(entry->id())) {
        markStoppedByUser(entry);
        return;
    }
    auto child = prepareChild(entry, command, workingDirectory, environment);
    QPointer<ProcessManager> self(this);
    std::weak_ptr<RunningProcess> weakEntry = entry;
    child->setTerminationHandler([self, weakEntry](int status, bool bySignal) {
        auto target = weakEntry.lock();
        if (!self || !target) return;
        self->handleTermination(target, status, bySignal);
    });

    const std::string headerLine = "▶ " + header + suffix + ": " + command;
    const std::string directoryLine = "  Directory: " + platform::expandTilde(workingDirectory);
    entry->appendStatusLine(headerLine);
    entry->appendStatusLine(directoryLine);
    entry->appendStatusLine("  Shell: " +
                            std::filesystem::path(ShellLauncher::loginShell()).filename().string());
    entry->appendStatusLine(separatorLine);

    // The run's capture begins with the same two header lines; the child's lines follow them.
    const Capture capture = prepareOutputCapture(entry);
    const std::shared_ptr<OutputWriter>& writer = capture.writer;
    // True when the writer was already open before this launch, which happens when an automatic
    // restart continues the run. It decides whether a failed launch has a stored run to finish.
    const bool continuingRun = writer && !capture.isNew;
    if (writer) {
        writer->append(headerLine, OutputStreamKind::sys, platform::now());
        writer->append(directoryLine, OutputStreamKind::sys, platform::now());
        // Given to the child before it is launched, so its first line of output already has a
        // writer to go to.
        child->setCaptureWriter(writer);
    }

    if (auto error = child->launch()) {
        entry->setStatus(ProcessStatus::crashed(-1));
        entry->setHasStartedThisSession(true);
        entry->appendErrorLine("✖ Failed to start: " + *error);
        // A new writer was never the run's and goes unwritten. A run continued from before an automatic
        // restart ends here: nothing will restart it.
        if (entry->hasRegistryRow || continuingRun) finishRun(entry, -1);
        return;
    }
    liveChildren_.push_back(child);
    entry->setStatus(ProcessStatus::running());
    entry->setHasStartedThisSession(true);

    std::optional<std::string> commandId;
    // An entry without a saved command is registered and stored without a command id.
    if (entry->commandConfigId()) commandId = entry->commandConfigId()->toString();
    if (registry_) registerRuntimeInstance(*entry, *child, commandId);
    entry->hasRegistryRow = true;
    // Only a new writer needs a row for its run; a continued one has been writing to an existing
    // run.
    if (writer && capture.isNew) beginOutputCapture(entry, capture, commandId);
}

// Fills the row on the calling thread and posts only a copy, so the background job does not touch
// the entry or the child, which may change or go away in the meantime.
void ProcessManager::registerRuntimeInstance(const RunningProcess& entry, const ChildProcess& child,
                                             const std::optional<std::string>& commandId) {
    RuntimeInstance instance;
    instance.instanceId = entry.id().toString();
    instance.commandId = commandId;
    instance.displayName = entry.displayName();
    instance.leafPid = child.pid();
    instance.pgid = child.pgid();
    instance.managerPid = ::getpid();
    instance.source = "app";
    // A process number can be reused, so the start time is stored beside it to tell this child
    // from a later process with the same number. The manager's own pair works the same way, with 0
    // when its start time cannot be read.
    instance.startTvsec = child.startTime();
    instance.stopRequested = false;
    instance.managerStartTvsec = platform::processStartTime(::getpid()).value_or(0);
    executor_.post([registry = registry_, instance]() mutable {
        instance.startedAt = platform::now();
        try {
            registry->saveInstance(instance);
        } catch (const std::exception&) {
        }
    });
}

// Has three outcomes: no writer when output is not to be kept or there is no store, the writer
// already open for this entry, or a new suspended one. Nothing is added to outputWriters_ yet, so
// if the launch then fails, a new writer simply goes away with the returned value.
ProcessManager::Capture ProcessManager::prepareOutputCapture(const RunningProcessPtr& entry) {
    if (host_ && !host_->settingsStore().persistOutput()) return {};
    if (!outputStore_) return {};
    // A run continued across an automatic restart goes on with its writer and its numbering.
    if (auto open = outputWriter(entry->id())) return {open, false, 0};

    // A launch into a run id that already holds lines continues after them.
    int64_t nextSeq = 1;
    if (auto known = nextSeqByRun_.find(entry->id()); known != nextSeqByRun_.end()) {
        nextSeq = known->second;
    } else {
        try {
            nextSeq = outputStore_->nextSeq(entry->id().toString());
        } catch (const std::exception&) {
            nextSeq = 1;
        }
    }
    // Suspended: it collects lines but writes none before the run's row exists.
    auto writer = std::make_shared<OutputWriter>(outputStore_, entry->id().toString(), nextSeq, true);
    watchCaptureFailures(entry, *writer);
    return {std::move(writer), true, nextSeq};
}

void ProcessManager::watchCaptureFailures(const RunningProcessPtr& entry, OutputWriter& writer) {
    // Told on the writer's thread; the line is written on the main thread, if the manager is still there.
    auto onMain = [manager = QPointer<ProcessManager>(this), id = entry->id()](auto write) {
        if (!QCoreApplication::instance()) return;
        // Posted to the application object and not to the manager, which may be destroyed while
        // the writer's thread is still reporting. The manager pointer is tested on arrival, on the
        // main thread, and the entry is looked up by id, so a removed entry gets no line.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [manager, id, write] {
                if (!manager || !manager->host_) return;
                if (auto shown = manager->host_->process(id)) write(*shown);
            },
            Qt::QueuedConnection);
    };
    // The first callback takes the error when storing fails, the second the number of lines lost
    // in the meantime.
    writer.setStoreFailureListener({
        [onMain](const std::string& error) {
            onMain([error](RunningProcess& shown) {
                shown.appendErrorLine("⚠ Output could not be saved (" + error +
                                      "); lines are lost until it can be written again");
            });
        },
        [onMain](int64_t lost) {
            onMain([lost](RunningProcess& shown) {
                shown.appendStatusLine("… " + std::to_string(lost) +
                                       " line(s) were not saved while the output store could not be written");
            });
        },
    });
}

// Called only after the child has started. It publishes the writer under the entry's id, where a
// later automatic restart finds it and carries on, then queues the job that creates the run's row.
void ProcessManager::beginOutputCapture(const RunningProcessPtr& entry, const Capture& capture,
                                        const std::optional<std::string>& commandId) {
    const std::shared_ptr<OutputWriter>& writer = capture.writer;
    outputWriters_[entry->id()] = writer;
    emit outputWritersChanged();

    int64_t keepRuns = host_ ? host_->settingsStore().outputRetainedRuns() : 5;
    // A setting of 0 is read as the default of 5, not as keeping no runs.
    if (keepRuns == 0) keepRuns = 5;
    OutputRun run;
    run.runId = entry->id().toString();
    run.commandId = commandId;
    run.displayName = entry->displayName();
    run.source = "app";
    // A first number above 1 means this run id already holds lines: 41 reopens the earlier run, 1
    // begins a new one.
    const bool continuing = capture.firstSeq > 1;
    executor_.post([store = outputStore_, writer, run, keepRuns, continuing]() mutable {
        run.startedAt = platform::now();
        try {
            if (continuing) {
                // The run was finished before: it is open again, and the newest of its command's runs.
                store->dbPool().write([&](db::Connection& connection) {
                    connection.run("UPDATE output_runs SET ended_at = NULL, exit_code = NULL, started_at = ? "
                                   "WHERE run_id = ?",
                                   platform::formatStoredDate(run.startedAt), run.runId);
                });
            }
            store->beginRun(run, keepRuns);
        } catch (const std::exception&) {
        }
        // Outside the try block, so it happens even when the row could not be written; a writer
        // left suspended would go on collecting lines without storing them.
        writer->resume();
    });
}

} // namespace runyard
