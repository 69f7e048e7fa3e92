#pragma once
// The app's side of the runtime registry: every 0.5 s after the previous pass it honours the stop
// requests the tool set on the app's own runs, and mirrors the tool's runs of saved commands into the
// sidebar: it adopts a run into its command's entry, follows its status, copies its captured lines from
// the output store and finishes the entry when the run has gone.
//
// A pass reads the registry and the output store once, off the main thread, on the watcher's own
// worker (so a pass never waits behind the app's writes or a stop ladder), and applies the result on
// the main thread in one go. A pass whose read of the live runs fails changes no entry.
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Runyard/engine/supervision/BackgroundExecutor.h"
#include "Runyard/engine/toolruns/RegistrySyncPlan.h"
#include "Runyard/engine/supervision/RunningProcess.h"
#include "shared/runtime/OutputCursor.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

class ProcessManager;

// Everything one pass reads, gathered off the main thread.
struct RegistryPassData {
    static constexpr int64_t adoptionLineLimit = 5000; // the first read after adoption, and the last one
    static constexpr int64_t tailLineLimit = 2000;     // every later read

    // --- What the main thread saw when the pass began (entries in list order) ---
    std::vector<platform::Uuid> entryIds;
    std::vector<RegistrySyncEntry> entries;
    std::vector<OutputCursor> cursors;

    // --- What the pass read ---
    std::optional<std::set<std::string>> stopRequested;        // none when the read failed
    std::optional<RegistrySyncPlan> plan;                      // none when the live runs could not be read
    std::map<std::string, InstanceLiveness> liveness;          // each live run's, as the read tested it
    std::vector<std::vector<OutputLineRecord>> actionLines;    // per plan action: new lines of its run
    std::vector<std::optional<int32_t>> exitCodes;             // per plan action: finish only
    std::vector<std::vector<OutputLineRecord>> unclaimedLines; // per unclaimed run
    // Without a plan: new lines of each entry that shows a tool run (by entry index).
    std::vector<std::pair<size_t, std::vector<OutputLineRecord>>> tails;

    // Runs the reads (any thread): stop requests, live runs, the plan, and the lines each needs.
    void read(RuntimeRegistry& registry, OutputStore* outputStore);
};

class RegistryWatcher : public QObject {
    Q_OBJECT

  public:
    static constexpr int periodMilliseconds = 500;

    // A child of the manager; the loop starts with start().
    explicit RegistryWatcher(ProcessManager& manager);
    ~RegistryWatcher() override;

    // The first pass 0.5 s from now, each later one 0.5 s after the previous one ended.
    void start();
    bool isLooping() const { return looping_; }

    // One pass now; `done` runs on the main thread once it has been applied. A pass asked for while one
    // runs follows it.
    void runPass(std::function<void()> done = {});

    // --- The steps of a pass ---
    // What the main thread hands to the reads: the entries as they are now.
    RegistryPassData snapshot() const;
    // Applies what the reads found (main thread): stop requests, then the tool's runs.
    void applyPass(RegistryPassData& pass);
    void applyStopRequests(const std::set<std::string>& instanceIds);
    void syncWithRegistry(RegistryPassData& pass);
    void adoptToolRun(const RunningProcessPtr& entry, const RuntimeInstance& row);
    // The lines given to these three are used up (their texts move into the entry).
    void finishToolRun(const RunningProcessPtr& entry, std::vector<OutputLineRecord>& lines,
                       std::optional<int32_t> exitCode);
    // Appends lines read after `cursor` if the entry still shows `instanceId` from that same cursor.
    void tailToolRunOutput(const RunningProcessPtr& entry, const std::string& instanceId,
                           const OutputCursor& cursor, std::vector<OutputLineRecord>& lines);
    // Captured lines into an entry: "err" as error output, "sys" as plain lines, the rest as output.
    static void appendToolRunLines(RunningProcess& entry, std::vector<OutputLineRecord>& lines);

  signals:
    void passFinished();

  private:
    void beginPass();
    void passEnded();

    ProcessManager& manager_;
    QTimer timer_;
    bool looping_ = false;
    bool passRunning_ = false;
    bool anotherPassRequested_ = false;
    std::vector<std::function<void()>> waiting_;
    std::vector<std::function<void()>> nextWaiting_;
    BackgroundExecutor reader_;
};

// The manager's watcher, made on first use as a child of the manager.
RegistryWatcher& registryWatcher(ProcessManager& manager);
// The manager's watcher is made and its loop started whenever the manager asks for it
// (ProcessManager::registryWatchRequested). Once for each manager.
void watchRegistryFor(ProcessManager& manager);

} // namespace runyard
