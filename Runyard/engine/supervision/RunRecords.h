#pragma once
// What outlasts a run's child: its row in the runtime registry and its run in the output store. It
// writes the row when the run starts and deletes it when the run ends (retrying a delete that failed),
// opens, continues and finishes the stored run through the run's output writer, remembers each entry's
// last exit status, and asks the heap trimmer for a trim once a large run's memory is freed. It reads the
// owner's settings (whether output is kept, how many runs) and writes status lines to the owner's
// entries; every registry and store write runs in order on the executor it is given.
#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runyard/engine/supervision/RunningProcess.h"
#include "shared/platform/RunMembership.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

class BackgroundExecutor;
class ChildProcess;
class HeapTrimmer;
class OutputStore;
class OutputWriter;
class ProcessManagerHost;

class RunRecords : public QObject {
    Q_OBJECT

  public:
    // The writer a launch captures into: the run's open writer, or a new suspended one that is not yet
    // the run's (none when capture is off or the store is absent).
    struct Capture {
        std::shared_ptr<OutputWriter> writer;
        bool isNew = false;
        int64_t firstSeq = 0; // of a new writer: above 1 when the run already holds lines
    };

    RunRecords(ProcessManagerHost* host, std::shared_ptr<RuntimeRegistry> registry,
               std::shared_ptr<OutputStore> outputStore, BackgroundExecutor& executor,
               HeapTrimmer& heapTrimmer, QObject* parent = nullptr);

    const std::shared_ptr<RuntimeRegistry>& registry() const { return registry_; }
    const std::shared_ptr<OutputStore>& outputStore() const { return outputStore_; }
    std::shared_ptr<OutputWriter> outputWriter(const platform::Uuid& id) const;
    // The run has a registry row or an open stored run.
    bool isOpen(const RunningProcess& entry) const;

    // --- The start of a run ---
    Capture prepareOutputCapture(const RunningProcessPtr& entry);
    // A new writer becomes the run's: the run's row is begun in the background, then the writer resumed.
    void beginOutputCapture(const RunningProcessPtr& entry, const Capture& capture,
                            const std::optional<std::string>& commandId);
    void registerRuntimeInstance(const RunningProcess& entry, const ChildProcess& child,
                                 const std::optional<std::string>& commandId);

    // --- The end of a run ---
    void recordExit(const platform::Uuid& id, int status) { lastExitStatus_[id] = status; }
    void deleteRegistryRow(const RunningProcess& entry);
    void retryUndeletedRegistryRows();
    // The run is over: its registry row goes and its stored run is finished.
    void finishRun(const RunningProcessPtr& entry, int status);
    // The same with the status of the entry's last exit (0 when it never exited).
    void finishRunWithLastExit(const RunningProcessPtr& entry);
    void finishOutputCapture(const RunningProcessPtr& entry, int status);
    void trimAfterWriterClosed();
    // Every open writer writes what it holds and closes, on the executor.
    void closeAll();

  signals:
    void outputWritersChanged();

  private:
    void watchCaptureFailures(const RunningProcessPtr& entry, OutputWriter& writer);

    ProcessManagerHost* host_;
    std::shared_ptr<RuntimeRegistry> registry_;
    std::shared_ptr<OutputStore> outputStore_;
    BackgroundExecutor& executor_;
    HeapTrimmer& heapTrimmer_;
    std::unordered_map<platform::Uuid, std::shared_ptr<OutputWriter>> outputWriters_;
    // The next line number of each run this session has captured, so a relaunch into the same run id
    // continues its numbering instead of writing over stored lines.
    std::unordered_map<platform::Uuid, int64_t> nextSeqByRun_;
    // The status of each entry's last exit, for finishing a run whose restart was cancelled.
    std::unordered_map<platform::Uuid, int> lastExitStatus_;
    // Registry rows of ended runs whose delete failed (a full disk, a locked file), as they were read
    // then. Used on the executor's worker only.
    std::shared_ptr<std::vector<RuntimeInstance>> undeletedRows_ =
        std::make_shared<std::vector<RuntimeInstance>>();
    // The manager marker of each run whose row stands (the row's proof that this app manages it, also
    // while it counts down to a restart), let go when the row is deleted.
    std::unordered_map<platform::Uuid, std::shared_ptr<platform::RunManagerMarker>> managerMarkers_;
};

} // namespace runyard
