#pragma once
// The runtime registry: live process instances of both programs and the tool's recorded exits in
// "runtime.sqlite" (tables runtime_instances and runtime_exits), one serialized connection in
// write-ahead-log mode. Safe to use from any thread; every call blocks for its database access.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/db/DatabaseQueue.h"
#include "shared/platform/Dates.h"

namespace runyard {

using platform::Timestamp;
class RuntimeRegistry;

// The result of the liveness test of one row.
enum class InstanceLiveness { leafAlive, managerAlive, dead };

// The registered process is still there: pid > 0, it exists (not a zombie) and its start time in
// whole seconds equals `startTvsec`, so a reused pid does not count.
bool isRegisteredProcessAlive(int32_t pid, int64_t startTvsec);

// One row of runtime_instances.
struct RuntimeInstance {
    std::string instanceId;               // instance_id: upper-case UUID, also the output run id
    std::optional<std::string> commandId; // command_id: none for an ad-hoc command
    std::optional<std::string> slug;      // slug: none in rows the app writes
    std::string displayName;              // display_name
    int32_t leafPid = 0;                  // leaf_pid: the login-shell child running the command
    int32_t pgid = 0;                     // pgid: its process group (its own pid when unknown)
    int32_t managerPid = 0;               // manager_pid: the supervising process
    std::string source;                   // source: "app" or "cli"
    Timestamp startedAt{};                // started_at
    int64_t startTvsec = 0;               // start_tvsec: leaf start time in whole seconds; 0 unknown
    bool stopRequested = false;           // stop_requested
    int64_t managerStartTvsec = 0;        // manager_start_tvsec: 0 when no manager was recorded
    std::string runToken;                 // run_token: the run's proof of membership (RunMembership.h);
                                          // empty in rows written before it existed: never signalled

    bool operator==(const RuntimeInstance&) const = default;

    // Only the run's token proves a row (RunMembership.h): leafAlive when the run's session (the leaf's,
    // or what is left of it once the leaf has gone) holds a live process that carries the token, or the
    // live leaf is a child of its manager; else managerAlive when the manager passes the process test
    // and holds the run's marker; else dead. A row of an earlier boot, a row without a token and one
    // whose ids now belong to other processes are dead whatever those processes are. Never fails.
    // Decided with the stop's own proofs, in RunTargets.cpp.
    InstanceLiveness liveness() const;

    // Stop ladder (StopLadder.cpp; timings and signal names in StopLadder.h).
    // The leaf of this snapshot is alive and proves that it is the run's.
    bool isProcessGroupAlive() const;
    // A manager is recorded, is alive and holds the run's marker.
    bool isManagerAlive() const;
    // The run has ended by the registry: its row is gone or dead. When the registry cannot be read,
    // this snapshot's liveness decides.
    bool hasEnded(RuntimeRegistry& registry) const;
    // Polls every 0.1 s until the run has ended or `timeoutSeconds` passed.
    void waitUntilEnded(RuntimeRegistry& registry, double timeoutSeconds) const;
    // Ends the run: "SIGINT", "SIGTERM" or "SIGKILL" (the last signal that ended it), "stop_requested"
    // (it ended without a signal), or none when it could not be stopped. Blocks up to about 21 s.
    std::optional<std::string> stopInstance(RuntimeRegistry& registry, bool force) const;
};

// Each instance's liveness, probed once, in order: a listing that shows a state per row and one for
// them all probes each process once.
std::vector<InstanceLiveness> probeLiveness(const std::vector<RuntimeInstance>& instances);

// One row of runtime_exits: the last exit of a command the tool ran.
struct RuntimeExit {
    std::string key;                       // key: the command id, else the run's slug
    std::optional<std::string> commandId;  // command_id
    std::optional<std::string> slug;       // slug
    std::string displayName;               // display_name
    int32_t exitCode = 0;                  // exit_code
    Timestamp exitedAt{};                  // exited_at
    std::optional<std::string> instanceId; // instance_id

    bool operator==(const RuntimeExit&) const = default;
};

class RuntimeRegistry {
  public:
    // Opens (creating when missing) in WAL mode and migrates. Throws db::DatabaseError (or
    // std::exception) when the file cannot be opened, put in WAL mode or migrated.
    explicit RuntimeRegistry(const std::filesystem::path& databasePath);
    ~RuntimeRegistry();
    RuntimeRegistry(const RuntimeRegistry&) = delete;
    RuntimeRegistry& operator=(const RuntimeRegistry&) = delete;

    // The same, but null instead of an exception.
    static std::shared_ptr<RuntimeRegistry> open(const std::filesystem::path& databasePath);

    // <runtime directory>/runtime.sqlite, resolved (and the directory created) once per process.
    static const std::filesystem::path& defaultPath();
    // The process's one registry on defaultPath(); opened on first use; null for the whole process when
    // that failed. Defined in RuntimeDirectory.cpp.
    static std::shared_ptr<RuntimeRegistry> shared();
    // The unreadable-row handler of shared(): installed when it opens, or at once when it is open.
    // Defined in RuntimeDirectory.cpp.
    static void
    setSharedUnreadableRowHandler(std::function<void(const std::string&, const std::string&)> handler);

    // Every row whose leaf or manager is alive, in table order. Rows that tested dead are deleted in
    // one write (only while they still hold the tested instance id, leaf pid and start time); that write
    // never waits for the lock, and when it cannot be made (another writer, a full disk, a read-only
    // file) the rows stay for a later caller and the live rows are returned all the same: a listing
    // never needs a write. With `states`, each returned row's liveness as tested, in the same order.
    std::vector<RuntimeInstance> liveInstances(std::vector<InstanceLiveness>* states = nullptr);
    // Live rows of a saved command (commandId compared as text).
    std::vector<RuntimeInstance> instancesForCommand(const std::string& commandId);
    // Live rows without a command id whose slug equals `slug`.
    std::vector<RuntimeInstance> adHocInstances(const std::string& slug);

    // Marks the rows of these instances stop-requested; returns them marked. No write for an empty list.
    std::vector<RuntimeInstance> requestStop(std::vector<RuntimeInstance> instances);
    // Marks every row; returns the live instances marked. Throws when the mark cannot be written.
    std::vector<RuntimeInstance> requestStopAll();

    // Inserts the row or updates every column of an existing one, except that a stop request already
    // recorded stays set.
    void saveInstance(const RuntimeInstance& instance);
    // Inserts or replaces the exit with the same key.
    void saveExit(const RuntimeExit& exit);
    // The exit with this key recorded at or after `since`, or none.
    std::optional<RuntimeExit> latestExit(const std::string& key, Timestamp since);
    // The row with this id, without liveness test or pruning.
    std::optional<RuntimeInstance> instance(const std::string& instanceId);
    // Deletes the row with this id; no error when it is gone.
    void deleteInstance(const std::string& instanceId);
    // Every row whose stop was requested, whatever its liveness.
    std::vector<RuntimeInstance> stopRequestedInstances();

    // "stopped" (empty), "running" (some leaf alive) or "restarting" (only managers alive).
    static std::string aggregateState(const std::vector<RuntimeInstance>& instances);
    // The same of states already probed (see probeLiveness).
    static std::string aggregateStateOf(const std::vector<InstanceLiveness>& states);

    // Deletes the row only while it is still this run as registered (same instance id, leaf pid and
    // leaf start time): a run relaunched under the same id meanwhile keeps its new row. True when a row
    // was deleted.
    bool deleteInstanceIfUnchanged(const RuntimeInstance& instance);
    // Marks every row stop-requested (also rows that are not live).
    void markAllStopRequested();

    // A row that cannot be read (a malformed date, a missing value, text where a number belongs) is left
    // out of every list, never signalled, and removed from the registry, so that it is named once. The
    // handler hears of each such row once per process, with its instance id (or a placeholder when even
    // that does not read) and the reason, which says when the row was removed; it runs outside the
    // database access.
    using UnreadableRowHandler =
        std::function<void(const std::string& instanceId, const std::string& reason)>;
    void setUnreadableRowHandler(UnreadableRowHandler handler);

    db::DatabaseQueue& dbQueue() { return *dbQueue_; }

  private:
    struct UnreadableRow {
        std::optional<std::string> instanceId;
        int64_t rowid = 0;
        std::string reason;
        bool removed = false;
    };
    static constexpr int busyTimeoutMs = 5000;
    // Deletes the rows that tested dead, in one transaction.
    static void pruneRows(db::Connection& connection, const std::vector<RuntimeInstance>& dead);
    // Reads every row of the statement, leaving out those that do not decode.
    std::vector<RuntimeInstance> fetchReadable(db::Statement& statement,
                                               std::vector<UnreadableRow>& unreadable);
    // Deletes the unreadable rows, never waiting for the lock; notes which went.
    void discardUnreadable(std::vector<UnreadableRow>& rows);
    void reportUnreadable(std::vector<UnreadableRow>& rows);

    std::unique_ptr<db::DatabaseQueue> dbQueue_;
    std::mutex unreadableMutex_;
    UnreadableRowHandler unreadableHandler_;
    std::set<std::string> reportedUnreadable_; // rowid, instance id and reason of each row named
};

} // namespace runyard
