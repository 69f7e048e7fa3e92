#include "Runyard/engine/supervision/ProcessManager.h"

#include <signal.h>

#include <QMetaObject>
#include <algorithm>

#include "Runyard/engine/logging/Log.h"
#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/RestartCountdown.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/OutputWriter.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

ProcessManager::ProcessManager(ProcessManagerHost* host)
    : ProcessManager(host, RuntimeRegistry::shared(), OutputStore::shared()) {}

void ProcessManager::openSharedStores() {
    try {
        RuntimeRegistry::shared();
        OutputStore::shared();
    } catch (...) {
    }
}

ProcessManager::ProcessManager(ProcessManagerHost* host, std::shared_ptr<RuntimeRegistry> registry,
                               std::shared_ptr<OutputStore> outputStore)
    : host_(host), registry_(std::move(registry)), outputStore_(std::move(outputStore)) {
    // A registry row that does not read is left out of every pass (never adopted or signalled); it is
    // named once.
    if (registry_)
        registry_->setUnreadableRowHandler([](const std::string& instanceId, const std::string& reason) {
            log::toError(log::registry(), "⚠️ Runtime registry: skipping unreadable row " + instanceId + ": " + reason);
        });
}

ProcessManager::~ProcessManager() {
    restartTasks_.clear();
    // Runs still open keep their lines: each writer writes what it holds before it goes.
    for (auto& [id, writer] : outputWriters_)
        executor_.post([writer = writer] { writer->close(); });
    outputWriters_.clear();
    for (auto& child : liveChildren_) {
        child->detachOutput();
        child->setTerminationHandler(nullptr);
        child->setExitObserver(nullptr);
        child->killGroupNow();
    }
    liveChildren_.clear();
    executor_.waitForIdle();
}

// --- Sets ---

bool ProcessManager::insertId(std::unordered_set<platform::Uuid>& set, const platform::Uuid& id) {
    if (!set.insert(id).second) return false;
    emit(&set == &suppressAutoRestartFor_ ? suppressAutoRestartForChanged() : stopRequestedForChanged());
    return true;
}

bool ProcessManager::eraseId(std::unordered_set<platform::Uuid>& set, const platform::Uuid& id) {
    if (set.erase(id) == 0) return false;
    emit(&set == &suppressAutoRestartFor_ ? suppressAutoRestartForChanged() : stopRequestedForChanged());
    return true;
}

void ProcessManager::clearStopMarks(const platform::Uuid& id) {
    eraseId(suppressAutoRestartFor_, id);
    eraseId(stopRequestedFor_, id);
}

void ProcessManager::setPendingStopIds(std::set<std::string> ids) {
    if (pendingStopIds_ == ids) return;
    pendingStopIds_ = std::move(ids);
    emit pendingStopIdsChanged();
}

std::shared_ptr<OutputWriter> ProcessManager::outputWriter(const platform::Uuid& id) const {
    auto it = outputWriters_.find(id);
    return it == outputWriters_.end() ? nullptr : it->second;
}

bool ProcessManager::shouldSuppressAutoRestart(const RunningProcess& entry) const {
    return suppressAutoRestartFor_.count(entry.id()) > 0 || pendingStopIds_.count(entry.id().toString()) > 0;
}

int64_t ProcessManager::newBufferCapacity() const {
    // The settings offer up to 500000 lines; a value stored by other means is kept within reason.
    constexpr int64_t fallback = 100000, ceiling = 5000000;
    if (!host_) return fallback;
    const int64_t lines = host_->settingsStore().outputBufferSize();
    if (lines < 1) return fallback;
    return std::min(lines, ceiling);
}

std::string ProcessManager::exitCodeMeaning(int status, bool bySignal) {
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
    if (status > 128 && status <= 128 + 64) return signalMeaning(status - 128);
    return "Exit code " + std::to_string(status);
}

// --- Children ---

std::shared_ptr<ChildProcess>
ProcessManager::prepareChild(const RunningProcessPtr& entry, const std::string& command,
                             const std::string& workingDirectory,
                             const std::optional<ChildEnvironment>& environment) {
    auto child = ChildProcess::make(command, workingDirectory, environment);
    child->setSignaller(signaller_);
    entry->process = child;
    QPointer<ProcessManager> self(this);
    std::weak_ptr<RunningProcess> weakEntry = entry;
    child->setOutputHandler([self, weakEntry](const std::vector<std::string>& lines, bool isError) {
        auto target = weakEntry.lock();
        if (!self || !target) return;
        self->appendProcessLines(lines, target.get(), isError);
    });
    std::weak_ptr<ChildProcess> weakChild = child;
    child->setExitObserver([self, weakChild] {
        if (auto exited = weakChild.lock(); self && exited) self->childExited(exited);
    });
    return child;
}

void ProcessManager::childExited(const std::shared_ptr<ChildProcess>& child) {
    std::erase(liveChildren_, child);
}

// --- Output ---

void ProcessManager::appendProcessOutput(const std::string& text, RunningProcess* entry, bool isError) {
    if (!entry) return;
    auto found = outputWriters_.find(entry->id());
    OutputWriter* writer = found == outputWriters_.end() ? nullptr : found->second.get();
    const OutputStreamKind stream = isError ? OutputStreamKind::err : OutputStreamKind::out;
    const auto now = platform::now();
    forEachOutputLine(text, [&](std::string_view piece) {
        if (writer) writer->append(std::string(piece), stream, now);
        entry->appendOutput(std::string(piece), isError);
    });
    heapTrimmer_.released(text.size());
}

void ProcessManager::appendProcessLines(const std::vector<std::string>& lines, RunningProcess* entry,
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
    heapTrimmer_.released(bytes);
}

// --- The end of a run ---

void ProcessManager::deleteRegistryRow(const RunningProcess& entry) {
    if (!registry_) return;
    executor_.post([registry = registry_, undeleted = undeletedRows_, id = entry.id().toString()] {
        try {
            registry->deleteInstance(id);
            return;
        } catch (const std::exception& error) {
            log::toOutput(log::registry(), "Failed to remove runtime registry row " + id + ": " + error.what());
        }
        // Kept as it is now, to be deleted once the registry takes writes again.
        try {
            if (auto row = registry->instance(id)) undeleted->push_back(*row);
        } catch (const std::exception&) {
        }
    });
}

void ProcessManager::retryUndeletedRegistryRows() {
    if (!registry_) return;
    executor_.post([registry = registry_, undeleted = undeletedRows_] {
        std::vector<RuntimeInstance> left;
        for (const auto& row : *undeleted) {
            try {
                registry->deleteInstanceIfUnchanged(row);
            } catch (const std::exception&) {
                left.push_back(row);
            }
        }
        *undeleted = std::move(left);
    });
}

void ProcessManager::finishRun(const RunningProcessPtr& entry, int status) {
    entry->hasRegistryRow = false;
    deleteRegistryRow(*entry);
    finishOutputCapture(entry, status);
    // After a flood the last of its memory (the reader's pieces, the writer's blocks, the view's
    // trimmed text) is freed once the run has ended, after the trims its output asked for.
    if (entry->outputBuffer().bytes() >= HeapTrimmer::worthwhileBytes)
        heapTrimmer_.released(HeapTrimmer::worthwhileBytes);
}

void ProcessManager::trimAfterWriterClosed() {
    // Queued behind the closing writer's last write: its blocks are freed by then.
    executor_.post(this, [] {}, [this] { heapTrimmer_.released(HeapTrimmer::worthwhileBytes); });
}

void ProcessManager::finishOutputCapture(const RunningProcessPtr& entry, int status) {
    auto found = outputWriters_.find(entry->id());
    if (found == outputWriters_.end()) return;
    std::shared_ptr<OutputWriter> writer = std::move(found->second);
    outputWriters_.erase(found);
    emit outputWritersChanged();
    if (!outputStore_) return;
    writer->append("■ Exited with code " + std::to_string(status), OutputStreamKind::sys, platform::now());
    // Every line of this run has been numbered now; a later launch into the same run goes on from here.
    nextSeqByRun_[entry->id()] = writer->nextSeq();
    executor_.post([writer, store = outputStore_, runId = entry->id().toString(), status] {
        writer->close();
        try {
            store->finishRun(runId, status, platform::now());
        } catch (const std::exception&) {
        }
    });
    if (entry->outputBuffer().bytes() >= HeapTrimmer::worthwhileBytes) trimAfterWriterClosed();
}

} // namespace runyard
