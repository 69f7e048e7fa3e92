// What happens when a step of a chain exits: the next step, a failure, a stop, or the end of the run.
#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/ProcessManager.h"

namespace runyard {

// Runs when a non-final step's child has exited, called by the handler that runChainSteps()
// installed. It ends in one of three ways: the entry is marked stopped, the failure action runs,
// or the chain moves on to the next index.
void ProcessManager::handleStepTermination(const ChainStep& step, std::vector<ChainStep> steps, size_t index,
                                           const RunningProcessPtr& entry,
                                           const std::string& workingDirectory,
                                           const std::optional<ChildEnvironment>& environment,
                                           Completion completion, FailureAction failure, int status,
                                           bool bySignal) {
    // The rest of the step's output was handed over before its exit.
    entry->process = nullptr;
    entry->appendStatusLine(separatorLine);
    // Tested before the status, so a step ended by the stop signal is not reported as failed and
    // its failure action cannot schedule a restart. A step that exits with 0 after a stop request
    // ends the chain here too.
    if (stopRequestedFor_.count(entry->id())) {
        markStoppedByUser(entry);
        return;
    }
    if (status != 0) {
        entry->appendErrorLine("✖ " + step.failureLabel + " failed with exit code " + std::to_string(status));
        entry->appendStatusLine("  (" + exitCodeMeaning(status, bySignal) + ")");
        // The crashed status is set by the failure action, not here.
        if (failure) failure(step, status);
        return;
    }
    entry->appendStatusLine("✓ " + step.successLabel + " completed successfully");
    entry->appendStatusLine("");
    // After the second of two steps, index 1 becomes 2, which equals the number of steps, so
    // runChainSteps() runs the completion instead of launching.
    runChainSteps(std::move(steps), index + 1, entry, workingDirectory, environment, std::move(completion),
                  std::move(failure));
}

ProcessManager::FailureAction ProcessManager::savedChainFailure(const RunningProcessPtr& entry) {
    QPointer<ProcessManager> self(this);
    std::weak_ptr<RunningProcess> weakEntry = entry;
    // Holds the entry weakly, so a waiting chain does not keep it alive; once the entry or the
    // manager is gone, the failure is dropped.
    return [self, weakEntry](const ChainStep& step, int status) {
        auto target = weakEntry.lock();
        if (!self || !target) return;
        if (step.isPreCommand) target->appendStatusLine("  Main command not started");
        target->setStatus(ProcessStatus::crashed(status));
        // Kept for markStoppedByUser(), which closes a still open run with this status.
        self->lastExitStatus_[target->id()] = status;
        bool restarting = false;
        if (target->autoRestart() && !self->shouldSuppressAutoRestart(*target))
            restarting = self->scheduleAutoRestart(target, target->restartDelaySeconds());
        // A run continued across an earlier automatic restart ends here unless another restart follows.
        if (!restarting && (target->hasRegistryRow || self->outputWriter(target->id())))
            self->finishRun(target, status);
    };
}

// Only sets the status: a failed step of an ad-hoc chain schedules no automatic restart.
ProcessManager::FailureAction ProcessManager::adHocChainFailure(const RunningProcessPtr& entry) {
    std::weak_ptr<RunningProcess> weakEntry = entry;
    return [weakEntry](const ChainStep&, int status) {
        if (auto target = weakEntry.lock()) target->setStatus(ProcessStatus::crashed(status));
    };
}

void ProcessManager::markStoppedByUser(const RunningProcessPtr& entry) {
    // The marks go first, because a stop request left behind would end the entry's next launch at
    // its first check.
    clearStopMarks(entry->id());
    entry->setEndedAt(platform::now());
    entry->setStatus(ProcessStatus::stopped());
    entry->appendStatusLine("⏹ Execution stopped by user");
    entry->appendStatusLine("  Execution time: " + RunningProcess::formatUptime(entry->uptime()));
    // A run continued across an automatic restart would otherwise stay open for good.
    if (entry->hasRegistryRow || outputWriter(entry->id())) {
        // If a run exited with 3, was restarted automatically and is then stopped during its
        // pre-command, it is finished with 3. Without a recorded status it is finished with 0.
        auto last = lastExitStatus_.find(entry->id());
        finishRun(entry, last == lastExitStatus_.end() ? 0 : last->second);
    }
}

// Runs when the final step has exited, through the handler set by launchStep(); this is the exit
// of the run itself.
void ProcessManager::handleTermination(const RunningProcessPtr& entry, int status, bool bySignal) {
    lastExitStatus_[entry->id()] = status;
    entry->setEndedAt(platform::now());
    if (entry->process) entry->process->detachOutput();
    entry->appendStatusLine(separatorLine);
    const bool stopped = suppressAutoRestartFor_.count(entry->id()) > 0;
    bool restarting = false;
    // Status 15 with the suppress mark set reads as stopped, without it as crashed. A status of 0
    // counts as stopped either way, so a clean exit is not restarted automatically.
    if (status == 0 || stopped) {
        entry->setStatus(ProcessStatus::stopped());
        entry->appendStatusLine(status == 0 ? std::string("✓ Process exited cleanly (exit code 0)")
                                            : "✓ Process stopped (exit code " + std::to_string(status) + ")");
        entry->appendStatusLine("  Execution time: " + RunningProcess::formatUptime(entry->uptime()));
    } else {
        entry->setStatus(ProcessStatus::crashed(status));
        entry->appendErrorLine("✖ Process exited with code " + std::to_string(status));
        entry->appendStatusLine("  Execution time: " + RunningProcess::formatUptime(entry->uptime()));
        // With bySignal the status is the signal number, and 9 is SIGKILL. Otherwise it is an exit
        // code, where 137 is 128 + 9, the shell's way to report a child killed by that signal.
        const bool killed = bySignal ? status == 9 : (status == -9 || status == 9 || status == 137);
        entry->appendStatusLine(killed ? std::string("  (Process was killed)")
                                       : "  (" + exitCodeMeaning(status, bySignal) + ")");
        if (entry->autoRestart() && !shouldSuppressAutoRestart(*entry))
            restarting = scheduleAutoRestart(entry, entry->restartDelaySeconds());
    }
    // With an automatic restart ahead the registry row and the stored run stay open: one run spans them.
    if (!restarting) finishRun(entry, status);
    // Cleared last, since the choice between stopped and crashed above reads them.
    clearStopMarks(entry->id());
}

} // namespace runyard
