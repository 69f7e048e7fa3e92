#include "Runyard/engine/supervision/RunStopper.h"

#include <signal.h>

#include <QPointer>
#include <QTimer>

#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/HeapTrimmer.h"
#include "Runyard/engine/supervision/ProcessManagerHost.h"
#include "Runyard/engine/supervision/RestartPolicy.h"
#include "Runyard/engine/supervision/RunLauncher.h"
#include "Runyard/engine/supervision/RunRecords.h"
#include "Runyard/engine/supervision/RunSignaller.h"
#include "Runyard/engine/supervision/StopMarks.h"
#include "Runyard/engine/supervision/ToolRunControl.h"
#include "shared/platform/ProcessInfo.h"

namespace runyard {

RunStopper::RunStopper(ProcessManagerHost* host, StopMarks& marks, RestartPolicy& restarts,
                       RunRecords& records, RunLauncher& launcher, ToolRunControl& toolRuns,
                       HeapTrimmer& heapTrimmer, QObject* parent)
    : QObject(parent), host_(host), marks_(marks), restarts_(restarts), records_(records),
      launcher_(launcher), toolRuns_(toolRuns), heapTrimmer_(heapTrimmer) {}

void RunStopper::stop(const RunningProcessPtr& entry, bool force) {
    marks_.suppressAutoRestart(entry->id());
    marks_.requestStop(entry->id());
    if (entry->externalInstanceId()) {
        toolRuns_.requestStop(entry, force);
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
    restarts_.cancel(entry->id());
    if (entry->status().isActive()) {
        const bool wasCountingDown = entry->status().is(ProcessStatus::Kind::restarting);
        entry->setEndedAt(platform::now());
        entry->setStatus(ProcessStatus::stopped());
        entry->appendStatusLine(wasCountingDown ? "⏹ Auto-restart cancelled"
                                                : "⏹ Execution stopped by user");
    }
    if (records_.isOpen(*entry)) records_.finishRunWithLastExit(entry);
    marks_.clear(entry->id());
}

void RunStopper::sendInterrupt(const RunningProcessPtr& entry) {
    if (entry->externalInstanceId()) {
        if (entry->externalPgid < 1) return;
        entry->appendStatusLine("⏹ Sending SIGINT (Ctrl+C)...");
        // The whole run, as for our own children; its supervisor ends the shell after the command.
        launcher_.signaller()->signal(entry->externalPgid, entry->externalStartTvsec, SIGINT, {},
                                      platform::FrozenLeader::leaveToSupervisor);
        return;
    }
    const auto& child = entry->process;
    if (!child || !child->isRunning()) return;
    entry->appendStatusLine("⏹ Sending SIGINT (Ctrl+C)...");
    child->signalGroup(SIGINT);
}

void RunStopper::sendEndOfInput(const RunningProcessPtr& entry) {
    if (entry->externalInstanceId()) {
        entry->appendStatusLine("⚠ Input isn't available for a process started from the command line.");
        return;
    }
    const auto& child = entry->process;
    if (!child || !child->isRunning()) return;
    entry->appendStatusLine("⏹ Sending EOF (Ctrl+D)...");
    child->closeInput();
}

void RunStopper::removeProcess(const RunningProcessPtr& entry) {
    if (!entry->status().is(ProcessStatus::Kind::stopped) &&
        !entry->status().is(ProcessStatus::Kind::crashed))
        return;
    if (!host_) return;
    RunningProcessPtr keep = entry; // the caller's reference may be the list's own
    restarts_.cancel(keep->id());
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

void RunStopper::releaseProcessResources(const RunningProcessPtr& entry) {
    if (auto child = entry->process) {
        if (child->isRunning()) child->signalGroup(SIGTERM);
        child->detachOutput();
    }
    // The launcher keeps a child that is still shutting down until its exit, so quit can end it.
    entry->process = nullptr;
}

bool RunStopper::hasRunningAppProcesses() const {
    if (!host_) return false;
    for (const auto& entry : host_->runningProcesses())
        if (entry->status().isActive() && !entry->externalInstanceId()) return true;
    return false;
}

std::vector<std::string> RunStopper::runningAppProcessNames() const {
    std::vector<std::string> names;
    if (!host_) return names;
    for (const auto& entry : host_->runningProcesses())
        if (entry->status().isActive() && !entry->externalInstanceId()) names.push_back(entry->displayName());
    return names;
}

void RunStopper::terminateAllForQuit(QuitReply reply) {
    // From here on nothing new starts: a click or key during the wait must not leave a child behind.
    launcher_.beginQuitting();
    if (!host_) {
        if (reply) reply();
        return;
    }
    restarts_.cancelAll();

    // Every child still running, also those of entries removed while they were shutting down.
    std::vector<std::shared_ptr<ChildProcess>> children;
    for (const auto& child : launcher_.liveChildren())
        if (child->isRunning()) children.push_back(child);
    // Quitting is a stop: an exit now is reported as stopped and never restarted.
    for (const auto& entry : host_->runningProcesses())
        if (entry->process && entry->process->isRunning()) marks_.suppressAutoRestart(entry->id());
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

void RunStopper::finishQuit(QuitReply reply, bool signalled) {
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
    QPointer<RunStopper> self(this);
    launcher_.signaller()->whenSent([self, reply = std::move(reply)] {
        if (self) reply();
    });
}

} // namespace runyard
