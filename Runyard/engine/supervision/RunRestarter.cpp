/*
 * Starts an entry again on request, whether it has ended or still runs. An ended entry is
 * relaunched at once: its pending automatic restart is cancelled and its stop request withdrawn
 * before the launcher builds a new chain into the same entry. A running one is first asked to
 * exit, and its termination handler does the relaunch. Saved commands are looked up afresh in the
 * owner's list, while ad-hoc ones reuse the text and directory kept in the entry.
 */
#include "Runyard/engine/supervision/RunRestarter.h"

#include <signal.h>

#include <QPointer>

#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/ProcessManagerHost.h"
#include "Runyard/engine/supervision/RestartPolicy.h"
#include "Runyard/engine/supervision/RunExitHandler.h"
#include "Runyard/engine/supervision/RunLauncher.h"
#include "Runyard/engine/supervision/StopMarks.h"
#include "Runyard/engine/supervision/ToolRunControl.h"

namespace runyard {

namespace {

// Restarting counts as ended, so a restart by hand can take the place of an automatic one still
// pending.
bool hasEnded(const RunningProcess& entry) {
    const auto kind = entry.status().kind();
    return kind == ProcessStatus::Kind::crashed || kind == ProcessStatus::Kind::restarting ||
           kind == ProcessStatus::Kind::stopped;
}

// Called after beginRelaunch, so the number shown is the count as the relaunch leaves it: a count
// of 3 gives "(restart #3)".
void announceRestart(RunningProcess& entry, bool adHoc) {
    entry.appendStatusLine("");
    entry.appendStatusLine(
        (adHoc ? "🔄 Restarting ad-hoc command... (restart #" : "🔄 Restarting... (restart #") +
        std::to_string(entry.restartCount()) + ")");
}

constexpr const char* commandNotFound = "✖ Cannot restart: command configuration not found";

} // namespace

RunRestarter::RunRestarter(ProcessManagerHost* host, StopMarks& marks, RestartPolicy& restarts,
                           RunExitHandler& exits, RunLauncher& launcher, ToolRunControl& toolRuns,
                           QObject* parent)
    : QObject(parent), host_(host), marks_(marks), restarts_(restarts), exits_(exits), launcher_(launcher),
      toolRuns_(toolRuns) {}

// Gives a copy of the command as it is now, so edits made since the last launch take effect. Empty
// when the entry has no command id, the command is gone from the list or there is no host; a
// result therefore also proves host_ is set, which restart relies on.
std::optional<CommandConfig> RunRestarter::savedCommandFor(const RunningProcess& entry) const {
    if (!host_ || !entry.commandConfigId()) return std::nullopt;
    for (const auto& config : host_->savedCommands())
        if (config.id == *entry.commandConfigId()) return config;
    return std::nullopt;
}

void RunRestarter::restart(const RunningProcessPtr& entry) {
    // The mark is checked for ad-hoc entries too; restartAdHoc, called directly, lifts it instead.
    if (!hasEnded(*entry) || marks_.suppressesAutoRestart(*entry)) return;
    if (entry->isAdHoc()) {
        restartAdHoc(entry);
        return;
    }
    auto config = savedCommandFor(*entry);
    if (!config) {
        entry->appendErrorLine(commandNotFound);
        return;
    }
    host_->setSelectedProcessId(entry->id());
    restarts_.cancel(entry->id());
    marks_.withdrawStopRequest(entry->id());
    RunLauncher::beginRelaunch(*entry);
    entry->clearDetectedURLs();
    announceRestart(*entry, false);
    launcher_.buildChain(entry, *config);
}

void RunRestarter::restartAdHoc(const RunningProcessPtr& entry) {
    if (!entry->isAdHoc() || !hasEnded(*entry) || !host_) return;
    host_->setSelectedProcessId(entry->id());
    restarts_.cancel(entry->id());
    marks_.withdrawStopRequest(entry->id());
    // A stop marked while nothing ran must not turn the next crash into a stop.
    marks_.allowAutoRestart(entry->id());
    RunLauncher::beginRelaunch(*entry);
    announceRestart(*entry, true);
    launcher_.runAdHocChain(entry, entry->commandText(), entry->workingDirectory());
}

void RunRestarter::restartRunning(const RunningProcessPtr& entry) {
    if (!entry->status().isActive()) {
        if (entry->status().is(ProcessStatus::Kind::crashed) ||
            entry->status().is(ProcessStatus::Kind::stopped))
            restart(entry);
        return;
    }
    std::optional<CommandConfig> config;
    if (entry->isAdHoc()) {
        if (!host_) return;
    } else {
        config = savedCommandFor(*entry);
        // Checked before any signal, so a run whose command is gone keeps running.
        if (!config) {
            entry->appendErrorLine(commandNotFound);
            return;
        }
        if (entry->externalInstanceId()) {
            toolRuns_.restart(entry, *config);
            return;
        }
    }
    auto child = entry->process;
    if (!child || !child->isRunning()) return;
    entry->appendStatusLine("");
    entry->appendStatusLine(entry->isAdHoc() ? "🔄 Restarting ad-hoc command (sending SIGTERM)..."
                                             : "🔄 Restarting (sending SIGTERM)...");
    // Set before the signal, so the mark already stands when the exit is handled.
    marks_.suppressAutoRestart(entry->id());
    QPointer<RunRestarter> self(this);
    // Weak, because the entry holds the child and the child holds this handler; a strong reference
    // would close a cycle.
    std::weak_ptr<RunningProcess> weakEntry = entry;
    const std::string command = entry->commandText(), directory = entry->workingDirectory();
    child->setTerminationHandler([self, weakEntry, config, command, directory](int status, bool bySignal) {
        auto target = weakEntry.lock();
        if (!self || !target) return;
        // The old run's exit is dealt with first, before the relaunch resets the entry's counters
        // and times.
        self->exits_.handleTermination(target, status, bySignal);
        self->relaunchAfterExit(target, config, command, directory);
    });
    child->signalGroup(SIGTERM);
}

// An empty config means ad-hoc here, since restartRunning gives up on a saved entry without one.
void RunRestarter::relaunchAfterExit(const RunningProcessPtr& entry,
                                     const std::optional<CommandConfig>& config,
                                     const std::string& adHocCommand, const std::string& adHocDirectory) {
    RunLauncher::beginRelaunch(*entry);
    entry->clearDetectedURLs();
    announceRestart(*entry, !config);
    if (config)
        launcher_.buildChain(entry, *config);
    else
        launcher_.runAdHocChain(entry, adHocCommand, adHocDirectory);
}

} // namespace runyard
