#include "Runyard/engine/supervision/RunRecords.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "Runyard/engine/logging/Log.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/supervision/BackgroundExecutor.h"
#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/HeapTrimmer.h"
#include "Runyard/engine/supervision/LostOutputWarning.h"
#include "Runyard/engine/supervision/ProcessManagerHost.h"
#include "shared/platform/ProcessInfo.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/OutputWriter.h"

namespace runyard {

RunRecords::RunRecords(ProcessManagerHost* host, std::shared_ptr<RuntimeRegistry> registry,
                       std::shared_ptr<OutputStore> outputStore, BackgroundExecutor& executor,
                       HeapTrimmer& heapTrimmer, QObject* parent)
    : QObject(parent), host_(host), registry_(std::move(registry)), outputStore_(std::move(outputStore)),
      executor_(executor), heapTrimmer_(heapTrimmer) {
    // A registry row that does not read is left out of every pass (never adopted or signalled); it is
    // named once.
    if (registry_)
        registry_->setUnreadableRowHandler([](const std::string& instanceId, const std::string& reason) {
            log::toError(log::registry(),
                         "⚠️ Runtime registry: skipping unreadable row " + instanceId + ": " + reason);
        });
}

std::shared_ptr<OutputWriter> RunRecords::outputWriter(const platform::Uuid& id) const {
    auto it = outputWriters_.find(id);
    return it == outputWriters_.end() ? nullptr : it->second;
}

bool RunRecords::isOpen(const RunningProcess& entry) const {
    return entry.hasRegistryRow || outputWriters_.count(entry.id()) > 0;
}

void RunRecords::closeAll() {
    // Runs still open keep their lines: each writer writes what it holds before it goes.
    for (auto& [id, writer] : outputWriters_)
        executor_.post([writer = writer] { writer->close(); });
    outputWriters_.clear();
}

// --- The start of a run ---

void RunRecords::registerRuntimeInstance(const RunningProcess& entry, const ChildProcess& child,
                                         const std::optional<std::string>& commandId) {
    if (!registry_) return;
    RuntimeInstance instance;
    instance.instanceId = entry.id().toString();
    instance.commandId = commandId;
    instance.displayName = entry.displayName();
    instance.leafPid = child.pid();
    instance.pgid = child.pgid();
    instance.managerPid = ::getpid();
    instance.source = "app";
    instance.startTvsec = child.startTime();
    instance.stopRequested = false;
    instance.managerStartTvsec = platform::processStartTime(::getpid()).value_or(0);
    instance.runToken = child.runToken();
    // The marker of the run's previous child goes once the row names the new one.
    auto& marker = managerMarkers_[entry.id()];
    std::shared_ptr<platform::RunManagerMarker> previous =
        std::exchange(marker, std::make_shared<platform::RunManagerMarker>(instance.runToken));
    executor_.post([registry = registry_, instance, previous]() mutable {
        instance.startedAt = platform::now();
        try {
            registry->saveInstance(instance);
        } catch (const std::exception&) {
        }
        previous.reset();
    });
}

RunRecords::Capture RunRecords::prepareOutputCapture(const RunningProcessPtr& entry) {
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
    // A new run: an earlier run's warning goes (this one's writer raises it again if storing still fails).
    LostOutputWarning::clear(*entry);
    // Suspended: it collects lines but writes none before the run's row exists.
    auto writer = std::make_shared<OutputWriter>(outputStore_, entry->id().toString(), nextSeq, true);
    watchCaptureFailures(entry, *writer);
    return {std::move(writer), true, nextSeq};
}

void RunRecords::watchCaptureFailures(const RunningProcessPtr& entry, OutputWriter& writer) {
    // Told on the writer's thread; the line is written on the main thread, if the records are still there.
    auto onMain = [records = QPointer<RunRecords>(this), id = entry->id()](auto write) {
        if (!QCoreApplication::instance()) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [records, id, write] {
                if (!records || !records->host_) return;
                if (auto shown = records->host_->process(id)) write(*shown);
            },
            Qt::QueuedConnection);
    };
    writer.setStoreFailureListener({
        [onMain](const std::string& error) {
            onMain([error](RunningProcess& shown) {
                LostOutputWarning::show(shown, "⚠ Output could not be saved (" + error +
                                                   "); lines are lost until it can be written again");
            });
        },
        [onMain](int64_t lost) {
            onMain([lost](RunningProcess& shown) {
                LostOutputWarning::clear(shown);
                shown.appendStatusLine("… " + std::to_string(lost) +
                                       " line(s) were not saved while the output store could not be written");
            });
        },
    });
}

void RunRecords::beginOutputCapture(const RunningProcessPtr& entry, const Capture& capture,
                                    const std::optional<std::string>& commandId) {
    const std::shared_ptr<OutputWriter>& writer = capture.writer;
    outputWriters_[entry->id()] = writer;
    emit outputWritersChanged();

    int64_t keepRuns = host_ ? host_->settingsStore().outputRetainedRuns() : 5;
    if (keepRuns == 0) keepRuns = 5;
    OutputRun run;
    run.runId = entry->id().toString();
    run.commandId = commandId;
    run.displayName = entry->displayName();
    run.source = "app";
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
            // A full disk: the row goes in with the first lines the store takes.
            writer->beginRunWithFirstWrite(run, keepRuns);
        }
        writer->resume();
    });
}

// --- The end of a run ---

void RunRecords::deleteRegistryRow(const RunningProcess& entry) {
    if (!registry_) return;
    const auto held = managerMarkers_.find(entry.id());
    std::shared_ptr<platform::RunManagerMarker> marker;
    if (held != managerMarkers_.end()) {
        marker = std::move(held->second);
        managerMarkers_.erase(held);
    }
    executor_.post([registry = registry_, undeleted = undeletedRows_, id = entry.id().toString(), marker] {
        try {
            registry->deleteInstance(id);
            return;
        } catch (const std::exception& error) {
            log::toOutput(log::registry(),
                          "Failed to remove runtime registry row " + id + ": " + error.what());
        }
        // Kept as it is now, to be deleted once the registry takes writes again.
        try {
            if (auto row = registry->instance(id)) undeleted->push_back(*row);
        } catch (const std::exception&) {
        }
    });
}

void RunRecords::retryUndeletedRegistryRows() {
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

void RunRecords::finishRun(const RunningProcessPtr& entry, int status) {
    entry->hasRegistryRow = false;
    deleteRegistryRow(*entry);
    finishOutputCapture(entry, status);
    // After a flood the last of its memory (the reader's pieces, the writer's blocks, the view's
    // trimmed text) is freed once the run has ended, after the trims its output asked for.
    if (entry->outputBuffer().bytes() >= HeapTrimmer::worthwhileBytes)
        heapTrimmer_.released(HeapTrimmer::worthwhileBytes);
}

void RunRecords::finishRunWithLastExit(const RunningProcessPtr& entry) {
    auto last = lastExitStatus_.find(entry->id());
    finishRun(entry, last == lastExitStatus_.end() ? 0 : last->second);
}

void RunRecords::trimAfterWriterClosed() {
    // Queued behind the closing writer's last write: its blocks are freed by then.
    executor_.post(
        this, [] {}, [this] { heapTrimmer_.released(HeapTrimmer::worthwhileBytes); });
}

void RunRecords::finishOutputCapture(const RunningProcessPtr& entry, int status) {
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
