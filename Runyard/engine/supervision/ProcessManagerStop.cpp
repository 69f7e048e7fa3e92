// Stopping, interrupting and closing the input of entries, removing them, and ending every child at quit.
#include <signal.h>

#include <QTimer>

#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/supervision/RestartCountdown.h"
#include "shared/platform/ProcessInfo.h"

namespace runyard {

void ProcessManager::stop(const RunningProcessPtr& entry) {
    stopEntry(entry, false);
}

void ProcessManager::forceStop(const RunningProcessPtr& entry) {
    stopEntry(entry, true);
}

void ProcessManager::stopEntry(const RunningProcessPtr& entry, bool force) {
    insertId(suppressAutoRestartFor_, entry->id());
    insertId(stopRequestedFor_, entry->id());
    if (entry->externalInstanceId()) {
        requestStopForToolRun(entry, force);
        return;
    }
    const auto& child = entry->process;
    if (child && child->isRunning()) {
        entry->appendStatusLine(force ? "⏹ Sending SIGKILL (force stop)..."
                                      : "⏹ Sending SIGTERM (graceful stop)...");
        child->signalGroup(force ? SIGKILL : SIGTERM);
        return;
    }
    // The child has exited and its exit is about to be handled: that handling reports the stop.
    if (child && child->isExitPending()) return;

    // Nothing runs: a pending restart is cancelled and the entry is stopped now, so that nothing is left
    // waiting for an exit that will never come and the entry can be started again.
    cancelRestartTask(*entry);
    if (entry->status().isActive()) {
        const bool wasCountingDown = entry->status().is(ProcessStatus::Kind::restarting);
        entry->setEndedAt(platform::now());
        entry->setStatus(ProcessStatus::stopped());
        entry->appendStatusLine(wasCountingDown ? "⏹ Auto-restart cancelled"
                                                : "⏹ Execution stopped by user");
    }
    if (entry->hasRegistryRow || outputWriter(entry->id())) {
        auto last = lastExitStatus_.find(entry->id());
        finishRun(entry, last == lastExitStatus_.end() ? 0 : last->second);
    }
    clearStopMarks(entry->id());
}

void ProcessManager::sendInterrupt(const RunningProcessPtr& entry) {
    if (entry->externalInstanceId()) {
        if (entry->externalPgid < 1) return;
        entry->appendStatusLine("⏹ Sending SIGINT (Ctrl+C)...");
        // The whole run, as for our own children; its supervisor ends the shell after the command.
        signaller_->signal(entry->externalPgid, entry->externalStartTvsec, SIGINT, {},
                           platform::FrozenLeader::leaveToSupervisor);
        return;
    }
    const auto& child = entry->process;
    if (!child || !child->isRunning()) return;
    entry->appendStatusLine("⏹ Sending SIGINT (Ctrl+C)...");
    child->signalGroup(SIGINT);
}

void ProcessManager::sendEndOfInput(const RunningProcessPtr& entry) {
    if (entry->externalInstanceId()) {
        entry->appendStatusLine("⚠ Input isn't available for a process started from the command line.");
        return;
    }
    const auto& child = entry->process;
    if (!child || !child->isRunning()) return;
    entry->appendStatusLine("⏹ Sending EOF (Ctrl+D)...");
    child->closeInput();
}

void ProcessManager::removeProcess(const RunningProcessPtr& entry) {
    if (!entry->status().is(ProcessStatus::Kind::stopped) &&
        !entry->status().is(ProcessStatus::Kind::crashed))
        return;
    if (!host_) return;
    RunningProcessPtr keep = entry; // the caller's reference may be the list's own
    cancelRestartTask(*keep);
    releaseProcessResources(keep);
    ProcessManagerHost& state = *host_;
    state.modifyRunningProcesses([&](auto& list) {
        std::erase_if(list, [&](const RunningProcessPtr& e) { return e->id() == keep->id(); });
    });
    state.modifySidebarItemOrder([&](auto& order) { std::erase(order, keep->id()); });
    if (state.selectedProcessId() == keep->id()) {
        const auto& list = state.runningProcesses();
        state.setSelectedProcessId(list.empty() ? std::nullopt : std::optional(list.front()->id()));
    }
    state.persistSidebarState();
    // The buffer and the view's copy of it go once the last reference does; their memory is given
    // back to the system.
    heapTrimmer_.released(keep->outputBuffer().bytes() + HeapTrimmer::worthwhileBytes);
}

void ProcessManager::releaseProcessResources(const RunningProcessPtr& entry) {
    if (auto child = entry->process) {
        if (child->isRunning()) child->signalGroup(SIGTERM);
        child->detachOutput();
    }
    // The manager keeps a child that is still shutting down until its exit, so quit can end it.
    entry->process = nullptr;
}

bool ProcessManager::hasRunningAppProcesses() const {
    if (!host_) return false;
    for (const auto& entry : host_->runningProcesses())
        if (entry->status().isActive() && !entry->externalInstanceId()) return true;
    return false;
}

std::vector<std::string> ProcessManager::runningAppProcessNames() const {
    std::vector<std::string> names;
    if (!host_) return names;
    for (const auto& entry : host_->runningProcesses())
        if (entry->status().isActive() && !entry->externalInstanceId()) names.push_back(entry->displayName());
    return names;
}

void ProcessManager::terminateAllForQuit(QuitReply reply) {
    // From here on nothing new starts: a click or key during the wait must not leave a child behind.
    quitting_ = true;
    if (!host_) {
        if (reply) reply();
        return;
    }
    while (!restartTasks_.empty())
        dropRestartTask(restartTasks_.begin()->first);

    // Every child still running, also those of entries removed while they were shutting down.
    std::vector<std::shared_ptr<ChildProcess>> children;
    for (const auto& child : liveChildren_)
        if (child->isRunning()) children.push_back(child);
    // Quitting is a stop: an exit now is reported as stopped and never restarted.
    for (const auto& entry : host_->runningProcesses())
        if (entry->process && entry->process->isRunning()) insertId(suppressAutoRestartFor_, entry->id());
    if (children.empty()) {
        finishQuit(std::move(reply), false);
        return;
    }
    for (const auto& child : children)
        child->signalGroup(SIGTERM);

    auto* poll = new QTimer(this);
    poll->setInterval(100);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, this,
                     [this, poll, ticks, children, reply = std::move(reply)]() mutable {
                         bool anyRunning = false;
                         for (const auto& child : children)
                             anyRunning = anyRunning || child->isRunning();
                         // Up to 101 polls of 0.1 s: about 10 s for the children to end on their own.
                         if (anyRunning && ++*ticks <= 100) return;
                         poll->stop();
                         poll->deleteLater();
                         for (const auto& child : children)
                             if (child->isRunning()) child->signalGroup(SIGKILL);
                         finishQuit(std::move(reply), true);
                     });
    poll->start();
}

void ProcessManager::finishQuit(QuitReply reply, bool signalled) {
    if (host_) {
        for (const auto& entry : host_->runningProcesses()) {
            if (auto child = entry->process) {
                if (child->isRunning()) child->signalGroup(SIGTERM);
                child->detachOutput();
            }
            entry->process = nullptr;
        }
        host_->setRunningProcesses({});
    }
    if (!reply) return;
    if (!signalled) {
        reply();
        return;
    }
    // The app may exit once the reply has run: every signal asked for is sent first.
    QPointer<ProcessManager> self(this);
    signaller_->whenSent([self, reply = std::move(reply)] {
        if (self) reply();
    });
}

} // namespace runyard
