/*
 * Settles an entry after a step has exited or a stop has been honoured. Both exit paths ask
 * RestartPolicy::afterExit for the outcome, write the crash first and then let scheduleAutoRestart
 * move the entry on. Its return value decides whether the stored run stays open for the relaunch
 * or is finished here. handleTermination clears the stop marks last, because the outcome is read
 * from them.
 */
#include "Runyard/engine/supervision/RunExitHandler.h"

#include <signal.h>

#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/RestartPolicy.h"
#include "Runyard/engine/supervision/RunRecords.h"
#include "Runyard/engine/supervision/StopMarks.h"

namespace runyard {

std::string RunExitHandler::exitCodeMeaning(int status, bool bySignal) {
    // A signal death names its signal; otherwise statuses 129 to 192 are what a shell reports for a
    // command killed by signal (status - 128; Linux has 64 signals), and anything else is an exit code.
    auto signalMeaning = [](int signal) -> std::string {
        switch (signal) {
        case SIGINT:
            return "Terminated by Ctrl+C (SIGINT)";
        case SIGTERM:
            return "Terminated (SIGTERM)";
        case SIGKILL:
            return "Process was killed";
        default:
            return "Killed by signal " + std::to_string(signal);
        }
    };
    // This test comes first because the same number means different things: 2 is SIGINT for a
    // signal death but misuse of a shell command as an exit code.
    if (bySignal) return signalMeaning(status);
    switch (status) {
    case 0:
        return "Success";
    case 1:
        return "General error";
    case 2:
        return "Misuse of shell command";
    case 126:
        return "Command not executable";
    case 127:
        return "Command not found";
    case 128:
        return "Invalid exit argument";
    case 130:
        return "Terminated by Ctrl+C (SIGINT)";
    case 137:
        return "Killed (SIGKILL)";
    case 143:
        return "Terminated (SIGTERM)";
    default:
        break;
    }
    // 139 gives signal 11 here, while 130, 137 and 143 were answered by the switch.
    if (status > 128 && status <= 128 + 64) return signalMeaning(status - 128);
    return "Exit code " + std::to_string(status);
}

// The app-stop argument is false because handleStepTermination has already dealt with a requested
// stop before it calls the failure action.
void RunExitHandler::savedChainFailed(const RunningProcessPtr& entry, const ChainStep& step, int status) {
    if (step.isPreCommand) entry->appendStatusLine("  Main command not started");
    entry->setStatus(ProcessStatus::crashed(status));
    records_.recordExit(entry->id(), status);
    bool restarting = false;
    if (RestartPolicy::afterExit(status, false, entry->autoRestart(), marks_.suppressesAutoRestart(*entry)) ==
        RestartPolicy::AfterExit::crashedAndRestarting)
        restarting = restarts_.scheduleAutoRestart(entry, entry->restartDelaySeconds());
    // A run continued across an earlier automatic restart ends here unless another restart follows.
    if (!restarting && records_.isOpen(*entry)) records_.finishRun(entry, status);
}

// Stands in for an exit report when no further step will run, so the run is closed with its last
// recorded exit instead of a new status.
void RunExitHandler::markStoppedByUser(const RunningProcessPtr& entry) {
    marks_.clear(entry->id());
    entry->setEndedAt(platform::now());
    entry->setStatus(ProcessStatus::stopped());
    entry->appendStatusLine("⏹ Execution stopped by user");
    entry->appendStatusLine("  Execution time: " + RunningProcess::formatUptime(entry->uptime()));
    // A run continued across an automatic restart would otherwise stay open for good.
    if (records_.isOpen(*entry)) records_.finishRunWithLastExit(entry);
}

void RunExitHandler::handleTermination(const RunningProcessPtr& entry, int status, bool bySignal) {
    records_.recordExit(entry->id(), status);
    entry->setEndedAt(platform::now());
    if (entry->process) entry->process->detachOutput();
    entry->appendStatusLine(separatorLine);
    const auto outcome = RestartPolicy::afterExit(status, marks_.isStoppedByApp(entry->id()),
                                                  entry->autoRestart(), marks_.suppressesAutoRestart(*entry));
    bool restarting = false;
    // Status 0 lands here even with automatic restart on, and so does 143 when the app asked for
    // the stop.
    if (outcome == RestartPolicy::AfterExit::stopped) {
        entry->setStatus(ProcessStatus::stopped());
        entry->appendStatusLine(status == 0 ? std::string("✓ Process exited cleanly (exit code 0)")
                                            : "✓ Process stopped (exit code " + std::to_string(status) + ")");
        entry->appendStatusLine("  Execution time: " + RunningProcess::formatUptime(entry->uptime()));
    } else {
        entry->setStatus(ProcessStatus::crashed(status));
        entry->appendErrorLine("✖ Process exited with code " + std::to_string(status));
        entry->appendStatusLine("  Execution time: " + RunningProcess::formatUptime(entry->uptime()));
        // A direct SIGKILL arrives as 9 with `bySignal`; a shell reports the same death as 128 + 9
        // = 137.
        const bool killed = bySignal ? status == 9 : (status == -9 || status == 9 || status == 137);
        entry->appendStatusLine(killed ? std::string("  (Process was killed)")
                                       : "  (" + exitCodeMeaning(status, bySignal) + ")");
        // The crash is written before this call because scheduling sets the restarting status
        // itself, or relaunches within the call when the delay is 0. A negative delay returns
        // false, so the run is finished below.
        if (outcome == RestartPolicy::AfterExit::crashedAndRestarting)
            restarting = restarts_.scheduleAutoRestart(entry, entry->restartDelaySeconds());
    }
    // With an automatic restart ahead the registry row and the stored run stay open: one run spans them.
    if (!restarting) records_.finishRun(entry, status);
    marks_.clear(entry->id());
}

} // namespace runyard
