/*
 * Brings the app's entries in line with the registry, one pass at a time. A pass takes a snapshot
 * of the entries, reads the registry and the output store in a task that works on that snapshot
 * alone, then applies stop requests and after them the plan for the tool's runs. Entries can
 * change while the task reads, so each planned action is checked against the entry's present state
 * first. Requests made during a pass are joined into one pass that follows it, and a single-shot
 * timer sets the pause between passes.
 */
#include "Runyard/engine/toolruns/RegistryWatcher.h"


#include "Runyard/engine/logging/Log.h"
#include "Runyard/engine/output/OutputTextCache.h"
#include "Runyard/engine/supervision/ProcessManager.h"

namespace runyard {

namespace {

// No store and a failed read both look like "no new lines". The cursor is not moved here, so the
// next pass can ask for the same lines again.
std::vector<OutputLineRecord> readLines(OutputStore* store, const std::string& runId,
                                        const OutputCursor& cursor, int64_t limit) {
    if (!store) return {};
    try {
        return cursor.newLines(*store, runId, limit);
    } catch (const std::exception&) {
        return {};
    }
}

constexpr int64_t adoptedBufferCapacity = 100000;

int64_t tailLimit(const OutputCursor& cursor) {
    // A cursor without a seq is read with the limit of an adoption, since the entry may have the
    // run's whole output still to come.
    return cursor.seq ? RegistryPassData::tailLineLimit : RegistryPassData::adoptionLineLimit;
}

} // namespace

// --- The reads of a pass ---

void RegistryPassData::read(RuntimeRegistry& registry, OutputStore* outputStore) {
    try {
        std::set<std::string> ids;
        for (const auto& row : registry.stopRequestedInstances())
            ids.insert(row.instanceId);
        // Assigned only once the set is complete. After a failure it stays unset, and applyPass
        // then leaves the pending ids as they are, whereas an empty set would replace them.
        stopRequested = std::move(ids);
    } catch (const std::exception&) {
    }

    std::optional<std::vector<RuntimeInstance>> live;
    try {
        std::vector<InstanceLiveness> states;
        // states matches the rows by index, so the liveness is stored under each instance id now,
        // before the rows are moved into the planner and lose that order.
        live = registry.liveInstances(&states);
        for (size_t i = 0; i < live->size(); ++i)
            liveness[(*live)[i].instanceId] = states[i];
    } catch (const std::exception&) {
    }
    if (!live) {
        // Without the live runs nothing is decided; entries that show a run still get its new lines.
        for (size_t index = 0; index < entries.size(); ++index)
            if (const auto& instanceId = entries[index].externalInstanceId)
                tails.emplace_back(
                    index, readLines(outputStore, *instanceId, cursors[index], tailLimit(cursors[index])));
        return;
    }

    plan = planRegistrySync(entries, toolRunsOfSavedCommands(std::move(*live)));
    // Both lists run parallel to the actions, and syncWithRegistry reads them with the same index.
    actionLines.resize(plan->actions.size());
    exitCodes.resize(plan->actions.size());
    for (size_t i = 0; i < plan->actions.size(); ++i) {
        const auto& action = plan->actions[i];
        // Cursors are indexed by entry, not by action: if only entry 2 needs something, actions[0]
        // has entryIndex 2.
        const auto& cursor = cursors[action.entryIndex];
        switch (action.kind) {
        case RegistrySyncAction::Kind::refresh:
            actionLines[i] = readLines(outputStore, action.row->instanceId, cursor, tailLimit(cursor));
            break;
        case RegistrySyncAction::Kind::adopt:
            // The entry's cursor belongs to whatever run it showed before, so the new run is read
            // from a fresh one.
            actionLines[i] = readLines(outputStore, action.row->instanceId, OutputCursor{}, adoptionLineLimit);
            break;
        case RegistrySyncAction::Kind::finish: {
            // A finish action carries no row, so the id comes from the snapshot; the planner
            // creates one only for an entry that has an id. This is the last read of the run,
            // since finishToolRun drops the id afterwards.
            const std::string& instanceId = *entries[action.entryIndex].externalInstanceId;
            actionLines[i] = readLines(outputStore, instanceId, cursor, adoptionLineLimit);
            if (outputStore) try {
                    // The code stays unset when the store has no such run or the read fails, and
                    // the run then counts as stopped, not crashed.
                    if (auto run = outputStore->run(instanceId)) exitCodes[i] = run->exitCode;
                } catch (const std::exception&) {
                }
            break;
        }
        }
    }
    // Parallel to plan->unclaimed, one list of lines for each run.
    unclaimedLines.reserve(plan->unclaimed.size());
    for (const auto& [commandId, row] : plan->unclaimed)
        unclaimedLines.push_back(readLines(outputStore, row.instanceId, OutputCursor{}, adoptionLineLimit));
}

// --- The loop ---

RegistryWatcher::RegistryWatcher(ProcessManager& manager) : QObject(&manager), manager_(manager) {
    timer_.setSingleShot(true);
    timer_.setInterval(periodMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] { runPass(); });
}

RegistryWatcher::~RegistryWatcher() = default;

void RegistryWatcher::start() {
    if (looping_) return;
    looping_ = true;
    // With a pass under way the timer is left alone: passEnded starts it, now that looping_ is
    // set.
    if (!passRunning_) timer_.start();
}

void RegistryWatcher::runPass(std::function<void()> done) {
    if (passRunning_) {
        // The running pass may have taken its snapshot before the change the caller wants seen, so
        // its callback waits for the following pass. Several calls during one pass share that one.
        anotherPassRequested_ = true;
        if (done) nextWaiting_.push_back(std::move(done));
        return;
    }
    // This pass replaces the one the timer was waiting for.
    timer_.stop();
    if (done) waiting_.push_back(std::move(done));
    beginPass();
}

// Copies what the task needs, so it never touches a live entry. The three lists are parallel, and
// their index is the entryIndex of the plan; ids lead back to the entries afterwards, as positions
// may have shifted by then.
RegistryPassData RegistryWatcher::snapshot() const {
    RegistryPassData pass;
    const ProcessManagerHost* state = manager_.host();
    if (!state) return pass;
    const auto& list = state->runningProcesses();
    pass.entryIds.reserve(list.size());
    pass.entries.reserve(list.size());
    pass.cursors.reserve(list.size());
    for (const auto& entry : list) {
        pass.entryIds.push_back(entry->id());
        pass.entries.push_back(
            {entry->commandConfigId(), entry->process != nullptr, entry->externalInstanceId()});
        pass.cursors.push_back(entry->externalOutputCursor);
    }
    return pass;
}

void RegistryWatcher::beginPass() {
    const auto registry = manager_.registry();
    if (!registry || !manager_.host()) {
        // Without a registry or a host the pass ends at once, so waiting callbacks still run and
        // the timer goes on.
        passEnded();
        return;
    }
    manager_.retryUndeletedRegistryRows();
    passRunning_ = true;
    // snapshot() is evaluated here, on the calling thread, before the task is handed over.
    reader_.post(
        this,
        [pass = snapshot(), registry, store = manager_.outputStore()]() mutable {
            pass.read(*registry, store.get());
            // pass is a captured member of the lambda, not a local variable, so without std::move
            // it would be copied.
            return std::move(pass);
        },
        [this](RegistryPassData pass) {
            applyPass(pass);
            passEnded();
        });
}

void RegistryWatcher::applyPass(RegistryPassData& pass) {
    // The host may have gone while the task was reading.
    if (!manager_.host()) return;
    if (pass.stopRequested) {
        manager_.setPendingStopIds(*pass.stopRequested);
        applyStopRequests(*pass.stopRequested);
    }
    syncWithRegistry(pass);
}

void RegistryWatcher::passEnded() {
    passRunning_ = false;
    // Taken out of the member before they run, so a callback that calls runPass adds to a new list
    // and not to the one being walked.
    auto callbacks = std::move(waiting_);
    waiting_.clear();
    emit passFinished();
    for (auto& callback : callbacks)
        callback();
    if (anotherPassRequested_) {
        // Cleared before beginPass, which calls passEnded directly when the registry or the host
        // is missing; a flag still set would repeat that without end.
        anotherPassRequested_ = false;
        // The callbacks held back during the last pass now belong to the one about to begin.
        waiting_ = std::move(nextWaiting_);
        nextWaiting_.clear();
        beginPass();
        return;
    }
    if (looping_) timer_.start();
}

// --- Stop requests of the tool on the app's own runs ---

void RegistryWatcher::applyStopRequests(const std::set<std::string>& instanceIds) {
    ProcessManagerHost* state = manager_.host();
    if (!state || instanceIds.empty()) return;
    const auto entries = state->runningProcesses(); // a stop may change the list
    for (const auto& entry : entries) {
        // The app's own runs are listed under the entry's id; a tool run shown in an entry has its
        // id in externalInstanceId and is not matched here.
        if (!instanceIds.count(entry->id().toString())) continue;
        const auto& status = entry->status();
        if (status.is(ProcessStatus::Kind::restarting)) {
            // An entry waiting to restart has its restart cancelled instead of going through stop,
            // so the marks, the registry row and the output capture are settled here.
            manager_.cancelAutoRestart(entry);
            entry->appendStatusLine("⏹ Auto-restart cancelled (stopped by Runyard CLI)");
            manager_.clearStopMarks(entry->id());
            if (entry->hasRegistryRow) {
                entry->hasRegistryRow = false;
                manager_.deleteRegistryRow(*entry);
            }
            // A crashed entry passes on its exit code, say 2; one in another state passes 0.
            manager_.finishOutputCapture(
                entry, entry->status().is(ProcessStatus::Kind::crashed) ? entry->status().exitCode() : 0);
        } else if (status.isActive()) {
            // The row keeps its flag until the run has ended: one stop is enough.
            if (manager_.stopRequestedFor().count(entry->id())) continue;
            // Cancelled before the stop so that a restart already scheduled does not bring the
            // entry back.
            manager_.cancelRestartTask(*entry);
            manager_.stop(entry);
        }
    }
}

// --- The tool's runs ---

void RegistryWatcher::syncWithRegistry(RegistryPassData& pass) {
    ProcessManagerHost* state = manager_.host();
    if (!state) return;
    // A missing plan means the live runs could not be read. Only output moves on; treating it as
    // an empty list would finish the entries whose runs are still alive.
    if (!pass.plan) {
        for (auto& [index, lines] : pass.tails)
            if (auto entry = state->process(pass.entryIds[index]))
                tailToolRunOutput(entry, *pass.entries[index].externalInstanceId, pass.cursors[index], lines);
        return;
    }

    const auto& plan = *pass.plan;
    for (size_t i = 0; i < plan.actions.size(); ++i) {
        const auto& action = plan.actions[i];
        auto entry = state->process(pass.entryIds[action.entryIndex]);
        if (!entry || entry->process) continue; // gone, or the app launched it meanwhile
        // The run the entry showed at the snapshot. An adopt or finish is carried out only if the
        // entry still shows the same.
        const auto& seen = pass.entries[action.entryIndex].externalInstanceId;
        switch (action.kind) {
        case RegistrySyncAction::Kind::refresh: {
            const auto& row = *action.row;
            if (entry->externalInstanceId() != row.instanceId) break;
            entry->externalPgid = row.pgid;
            entry->externalLeafPid = row.leafPid;
            entry->externalStartTvsec = row.startTvsec;
            const auto tested = pass.liveness.find(row.instanceId);
            // A run without a tested state is treated as dead, and dead changes no status here:
            // the run ends through a finish action once a pass no longer lists its row.
            switch (tested == pass.liveness.end() ? InstanceLiveness::dead : tested->second) {
            case InstanceLiveness::leafAlive:
                entry->setStatus(ProcessStatus::running());
                break;
            case InstanceLiveness::managerAlive:
                // An entry already restarting keeps the value its status holds; setting it again
                // would put 0 there on each pass.
                if (!entry->status().is(ProcessStatus::Kind::restarting))
                    entry->setStatus(ProcessStatus::restarting(0));
                break;
            case InstanceLiveness::dead:
                break;
            }
            tailToolRunOutput(entry, row.instanceId, pass.cursors[action.entryIndex], pass.actionLines[i]);
            break;
        }
        case RegistrySyncAction::Kind::adopt:
            if (entry->externalInstanceId() != seen) break; // stopped or restarted meanwhile
            adoptToolRun(entry, *action.row);
            // The empty cursor must equal the one adoptToolRun has just set, or tailToolRunOutput
            // would drop the lines.
            tailToolRunOutput(entry, action.row->instanceId, OutputCursor{}, pass.actionLines[i]);
            break;
        case RegistrySyncAction::Kind::finish:
            if (!seen || entry->externalInstanceId() != seen) break;
            finishToolRun(entry, pass.actionLines[i], pass.exitCodes[i]);
            break;
        }
    }

    for (size_t i = 0; i < plan.unclaimed.size(); ++i) {
        const auto& [commandId, row] = plan.unclaimed[i];
        bool hasEntry = false;
        for (const auto& entry : state->runningProcesses())
            hasEntry = hasEntry || entry->commandConfigId() == commandId;
        if (hasEntry) continue; // an entry of the command appeared meanwhile: the next pass decides
        const CommandConfig* command = nullptr;
        for (const auto& saved : state->savedCommands())
            if (saved.id == commandId) {
                command = &saved;
                break;
            }
        // A run whose command is not among the saved ones gets no entry.
        if (!command) continue;
        auto entry = RunningProcess::createFromCommand(*command, command->name, adoptedBufferCapacity);
        // The selection is noted and put back around the append, so a run that turns up by itself
        // does not take it from the user.
        const auto selected = state->selectedProcessId();
        state->appendProcess(entry);
        if (selected) state->setSelectedProcessId(selected);
        adoptToolRun(entry, row);
        tailToolRunOutput(entry, row.instanceId, OutputCursor{}, pass.unclaimedLines[i]);
    }
}

// Makes the entry show this run from its beginning: ids and times come from the row, the cursor
// starts afresh, and text left from an earlier run goes from both the cache and the entry. The
// status line is added after clearOutput, which would otherwise remove it.
void RegistryWatcher::adoptToolRun(const RunningProcessPtr& entry, const RuntimeInstance& row) {
    entry->setExternalInstanceId(row.instanceId);
    entry->externalPgid = row.pgid;
    entry->externalLeafPid = row.leafPid;
    entry->externalStartTvsec = row.startTvsec;
    entry->externalOutputCursor = {};
    entry->setStartedAt(row.startedAt);
    entry->setEndedAt(std::nullopt);
    entry->setStatus(ProcessStatus::running());
    entry->setHasStartedThisSession(true);
    entry->hasRegistryRow = true;
    if (ProcessManagerHost* state = manager_.host()) state->outputTextCache().remove(entry->id());
    entry->clearOutput();
    const std::string pid = std::to_string(row.leafPid);
    entry->appendStatusLine("▶ Running from the command line (pid " + pid + ")");
    log::toError(log::registry(), "▶️ Runtime registry: adopted CLI run of '" + entry->displayName() + "' (pid " + pid + ")");
}

void RegistryWatcher::finishToolRun(const RunningProcessPtr& entry, std::vector<OutputLineRecord>& lines,
                                    std::optional<int32_t> exitCode) {
    if (!entry->externalInstanceId()) return;
    // The last lines go in before the closing status line, so the output keeps its order.
    if (!lines.empty()) {
        entry->externalOutputCursor.advance(lines);
        appendToolRunLines(*entry, lines);
    }
    entry->setExternalInstanceId(std::nullopt);
    entry->externalPgid = 0;
    entry->externalLeafPid = 0;
    entry->externalStartTvsec = 0;
    entry->externalOutputCursor = {};
    entry->setEndedAt(platform::now());
    entry->hasRegistryRow = false;
    // Read before clearStopMarks at the end, which would lose the answer. Exit code 1 gives
    // crashed(1) when no stop was asked for, and stopped when one was.
    const bool stoppedInApp = manager_.stopRequestedFor().count(entry->id()) > 0;
    if (toolRunEndedAsStopped(exitCode, stoppedInApp)) {
        entry->setStatus(ProcessStatus::stopped());
        entry->appendStatusLine(exitCode ? "✓ Process stopped (exit code " + std::to_string(*exitCode) + ")"
                                         : std::string("✓ Process stopped"));
    } else {
        // exitCode is set on this branch: toolRunEndedAsStopped returns true for a missing one.
        entry->setStatus(ProcessStatus::crashed(*exitCode));
        entry->appendErrorLine("✖ Process exited with code " + std::to_string(*exitCode));
    }
    manager_.clearStopMarks(entry->id());
}

void RegistryWatcher::tailToolRunOutput(const RunningProcessPtr& entry, const std::string& instanceId,
                                        const OutputCursor& cursor, std::vector<OutputLineRecord>& lines) {
    if (lines.empty()) return;
    // Lines read for another run, or from a cursor that has moved on since, are dropped: the next pass
    // reads them again.
    if (entry->externalInstanceId() != instanceId || entry->externalOutputCursor != cursor) return;
    entry->externalOutputCursor.advance(lines); // before the texts move into the entry
    appendToolRunLines(*entry, lines);
}

// Moves the texts out, so the records are spent afterwards and a cursor has to be advanced over
// them beforehand. "sys" lines go in through appendLine, and a stream with another name than "err"
// or "sys" counts as normal output.
void RegistryWatcher::appendToolRunLines(RunningProcess& entry, std::vector<OutputLineRecord>& lines) {
    for (auto& line : lines) {
        if (line.stream == "err")
            entry.appendOutput(std::move(line.text), true);
        else if (line.stream == "sys")
            entry.appendLine(std::move(line.text), false);
        else
            entry.appendOutput(std::move(line.text), false);
    }
}

RegistryWatcher& registryWatcher(ProcessManager& manager) {
    // Looks for a watcher among the manager's direct children before creating one, so repeated
    // calls give the same object. The manager deletes it as its parent.
    if (auto* watcher = manager.findChild<RegistryWatcher*>(QString(), Qt::FindDirectChildrenOnly))
        return *watcher;
    return *new RegistryWatcher(manager);
}

void watchRegistryFor(ProcessManager& manager) {
    // The manager is both sender and context, so the connection ends with it and the captured
    // reference does not outlive it. A repeated signal is harmless because start returns when
    // already looping.
    QObject::connect(&manager, &ProcessManager::registryWatchRequested, &manager,
                     [&manager] { registryWatcher(manager).start(); });
}

} // namespace runyard
