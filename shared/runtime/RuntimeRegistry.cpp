/*
 * Keeps the table of running instances and the table of exits in one SQLite database, reached
 * through a database queue. A listing reads and decodes the rows, sets undecodable ones aside for
 * removal and reporting, then probes each remaining row against the live processes and prunes the
 * dead. The table is therefore only a claim, and liveness() decides what is returned as live.
 * Stops are recorded as a flag on the row, which a later save cannot clear. Deletes that follow a
 * probe match the leaf's pid and start time as well as the id, so a relaunch under the same id is
 * kept.
 */
#include "shared/runtime/RuntimeRegistry.h"

#include <thread>

#include "shared/db/Migrator.h"
#include "shared/platform/ProcessInfo.h"
#include "shared/runtime/RowValues.h"

namespace runyard {

namespace {

// Used by the selects and by the insert in saveInstance, which binds its 13 values in exactly this
// order. A new column needs a placeholder, a bound value and an update clause there, and a line in
// decodeInstance, which reads by name.
constexpr const char* instanceColumns =
    "instance_id, command_id, slug, display_name, leaf_pid, pgid, manager_pid, "
    "source, started_at, start_tvsec, stop_requested, manager_start_tvsec, run_token";

// Throws at the first required column that is NULL or of the wrong kind, so no half-filled row
// gets out. A NULL run token is allowed and becomes the empty string, which liveness() answers
// with dead.
RuntimeInstance decodeInstance(const db::Statement& s) {
    RuntimeInstance row;
    row.instanceId = rows::requiredText(s, "instance_id");
    row.commandId = s.optionalText("command_id");
    row.slug = s.optionalText("slug");
    row.displayName = rows::requiredText(s, "display_name");
    row.leafPid = static_cast<int32_t>(rows::integer(s, "leaf_pid"));
    row.pgid = static_cast<int32_t>(rows::integer(s, "pgid"));
    row.managerPid = static_cast<int32_t>(rows::integer(s, "manager_pid"));
    row.source = rows::requiredText(s, "source");
    row.startedAt = rows::date(s, "started_at");
    row.startTvsec = rows::integer(s, "start_tvsec");
    row.stopRequested = rows::integer(s, "stop_requested") != 0;
    row.managerStartTvsec = rows::integer(s, "manager_start_tvsec");
    row.runToken = s.optionalText("run_token").value_or("");
    return row;
}

RuntimeExit decodeExit(const db::Statement& s) {
    RuntimeExit row;
    row.key = s.text("key");
    row.commandId = s.optionalText("command_id");
    row.slug = s.optionalText("slug");
    row.displayName = s.text("display_name");
    row.exitCode = static_cast<int32_t>(s.int64("exit_code"));
    row.exitedAt = rows::date(s, "exited_at");
    row.instanceId = s.optionalText("instance_id");
    return row;
}

// Each step builds on the tables left by the ones before it, so new steps go at the end and
// existing names stay as they are: a database that has already run a step does not get its edited
// text.
void registerMigrations(db::Migrator& migrator) {
    migrator.registerMigration("v1_create_runtime_instances", [](db::Connection& c) {
        c.execute("CREATE TABLE runtime_instances ("
                  "instance_id TEXT PRIMARY KEY, "
                  "command_id TEXT, "
                  "slug TEXT, "
                  "display_name TEXT NOT NULL, "
                  "leaf_pid INTEGER NOT NULL, "
                  "pgid INTEGER NOT NULL, "
                  "manager_pid INTEGER NOT NULL, "
                  "source TEXT NOT NULL, "
                  "started_at DATETIME NOT NULL, "
                  "start_tvsec INTEGER NOT NULL, "
                  "stop_requested BOOLEAN NOT NULL DEFAULT 0)");
        c.execute("CREATE INDEX index_runtime_instances_on_slug ON runtime_instances (slug)");
    });
    migrator.registerMigration("v2_create_runtime_exits", [](db::Connection& c) {
        c.execute("CREATE TABLE runtime_exits ("
                  "key TEXT PRIMARY KEY, "
                  "command_id TEXT, "
                  "slug TEXT, "
                  "display_name TEXT NOT NULL, "
                  "exit_code INTEGER NOT NULL, "
                  "exited_at DATETIME NOT NULL, "
                  "instance_id TEXT)");
        c.execute("CREATE INDEX index_runtime_exits_on_slug ON runtime_exits (slug)");
    });
    migrator.registerMigration("v3_add_manager_start_tvsec", [](db::Connection& c) {
        // SQLite accepts a NOT NULL column on an existing table only with a non-NULL default. The
        // 0 given to older rows also makes managerMarked false for them.
        c.execute("ALTER TABLE runtime_instances ADD COLUMN manager_start_tvsec INTEGER NOT NULL DEFAULT 0");
    });
    // Older rows keep NULL: they prove no membership, so only their leader's start time keeps them listed.
    migrator.registerMigration("v4_add_run_token", [](db::Connection& c) {
        c.execute("ALTER TABLE runtime_instances ADD COLUMN run_token TEXT");
    });
}

} // namespace

// The pid alone is not enough, since the system reuses pids; the start time tells the registered
// process from a later one with the same number.
bool isRegisteredProcessAlive(int32_t pid, int64_t startTvsec) {
    return pid > 0 && platform::isSameProcess(pid, startTvsec);
}

// Throws when the database cannot be opened or migrated. Callers that want null instead go through
// open().
RuntimeRegistry::RuntimeRegistry(const std::filesystem::path& databasePath) {
    db::DatabaseConfiguration configuration;
    configuration.open.busyTimeoutMs = busyTimeoutMs;
    // In WAL mode readers go on while another process writes, which suits a file shared by several
    // processes.
    configuration.prepareConnection = [](db::Connection& c) { c.enterWalMode(); };
    dbQueue_ = std::make_unique<db::DatabaseQueue>(databasePath, configuration);
    db::Migrator migrator;
    registerMigrations(migrator);
    dbQueue_->writeWithoutTransaction([&](db::Connection& c) {
        // Looked at first with a plain read: a file that is up to date is opened without any write.
        if (migrator.hasCompletedMigrations(c)) return;
        migrator.migrateRetrying(c);
    });
}

RuntimeRegistry::~RuntimeRegistry() = default;

std::shared_ptr<RuntimeRegistry> RuntimeRegistry::open(const std::filesystem::path& databasePath) {
    try {
        return std::make_shared<RuntimeRegistry>(databasePath);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The query must select registry_rowid besides the instance columns, since a bad row is identified
// by it. A decoding error costs only its own row and the loop goes on, whereas an error from
// stepping ends the whole read. The statement comes from the connection's cache, so it is reset on
// both ways out.
std::vector<RuntimeInstance> RuntimeRegistry::fetchReadable(db::Statement& s,
                                                            std::vector<UnreadableRow>& unreadable) {
    std::vector<RuntimeInstance> rows;
    try {
        while (s.step()) {
            try {
                rows.push_back(decodeInstance(s));
            } catch (const db::DatabaseError& error) {
                const int idColumn = s.columnIndex("instance_id");
                std::optional<std::string> id;
                // SQLite lets a TEXT PRIMARY KEY hold NULL, so even the id can be missing; the
                // rowid still finds such a row.
                if (!s.isNull(idColumn)) id = s.textAt(idColumn);
                unreadable.push_back({id, s.int64("registry_rowid"), error.what()});
            }
        }
    } catch (...) {
        s.reset();
        throw;
    }
    s.reset();
    return rows;
}

void RuntimeRegistry::discardUnreadable(std::vector<UnreadableRow>& rows) {
    if (rows.empty()) return;
    // Like pruning, housekeeping that never waits for the lock: a row that stays is named again later.
    try {
        dbQueue_->writeWithoutTransaction([&](db::Connection& c) {
            // The timeout belongs to the connection and outlasts this block. The inner catch lets
            // the line that restores it run after a failed delete; otherwise later writes on this
            // connection would give up at once on a held lock.
            c.execute("PRAGMA busy_timeout = 0");
            try {
                // IS also matches a NULL id, which = would not. The id is compared along with the
                // rowid because SQLite may hand a freed rowid to another row.
                for (auto& row : rows)
                    row.removed = c.run("DELETE FROM runtime_instances WHERE rowid = ? AND instance_id IS ?",
                                        row.rowid, row.instanceId) > 0;
            } catch (const std::exception&) {
            }
            c.execute("PRAGMA busy_timeout = " + std::to_string(busyTimeoutMs));
        });
    } catch (const std::exception&) {
    }
}

// Removal comes first so that the message can say whether it worked. Each combination of rowid, id
// and reason is passed on once per registry object: a row that cannot be deleted and turns up in
// ten listings is named in the first alone. The pointers in fresh refer into rows, which must not
// grow or shrink until the handler calls are done.
void RuntimeRegistry::reportUnreadable(std::vector<UnreadableRow>& rows) {
    if (rows.empty()) return;
    discardUnreadable(rows);
    UnreadableRowHandler handler;
    std::vector<const UnreadableRow*> fresh;
    {
        std::lock_guard guard(unreadableMutex_);
        // Copied so that the calls below run without the mutex; a handler that lists instances or
        // sets another handler would otherwise lock it a second time.
        handler = unreadableHandler_;
        for (const auto& row : rows)
            // Named again only as another row: a removed row's rowid may be given to a new one.
            if (reportedUnreadable_.insert(std::to_string(row.rowid) + "\n" + row.instanceId.value_or("") + "\n" +
                                           row.reason)
                    .second)
                fresh.push_back(&row);
    }
    if (!handler) return;
    for (const UnreadableRow* row : fresh)
        handler(row->instanceId.value_or("(no instance id)"),
                row->reason + (row->removed ? "; removed it from the registry" : ""));
}

void RuntimeRegistry::setUnreadableRowHandler(UnreadableRowHandler handler) {
    std::lock_guard guard(unreadableMutex_);
    unreadableHandler_ = std::move(handler);
}

// When states is given it is cleared and filled in step with the result, so states[i] belongs to
// the i-th returned row. Passing it spares the caller a second probe, which could also give a
// different answer.
std::vector<RuntimeInstance> RuntimeRegistry::liveInstances(std::vector<InstanceLiveness>* states) {
    std::vector<UnreadableRow> unreadable;
    std::vector<RuntimeInstance> rows = dbQueue_->read([&](db::Connection& c) {
        return fetchReadable(
            c.cached(std::string("SELECT rowid AS registry_rowid, ") + instanceColumns + " FROM runtime_instances"),
            unreadable);
    });
    // Done after the read has ended, because removing the bad rows needs a write on the same
    // queue.
    reportUnreadable(unreadable);
    // Probed outside any database access, so no lock is held while /proc is read.
    std::vector<RuntimeInstance> live, dead;
    if (states) states->clear();
    for (auto& row : rows) {
        // Probed before the row is moved into either list, as a moved-from row has no usable id or
        // token.
        const InstanceLiveness state = row.liveness();
        if (state == InstanceLiveness::dead) {
            dead.push_back(std::move(row));
            continue;
        }
        live.push_back(std::move(row));
        if (states) states->push_back(state);
    }
    // Pruning is housekeeping: the dead rows are left out of the answer either way, and whoever lists
    // next removes them. So a listing never waits for the write lock (another writer holds it: the
    // prune is skipped) and never fails on its write (a full disk, a read-only file).
    if (!dead.empty())
        dbQueue_->writeWithoutTransaction([&](db::Connection& c) {
            // Same pattern as in discardUnreadable: no waiting for the lock, errors swallowed
            // inside, and the usual timeout put back afterwards.
            c.execute("PRAGMA busy_timeout = 0");
            try {
                pruneRows(c, dead);
            } catch (const std::exception&) {
            }
            c.execute("PRAGMA busy_timeout = " + std::to_string(busyTimeoutMs));
        });
    return live;
}

void RuntimeRegistry::pruneRows(db::Connection& c, const std::vector<RuntimeInstance>& dead) {
    // Only the rows as they were tested: a row saved again meanwhile (a relaunch under the same id) holds
    // another leaf and stays.
    c.transaction([&] {
        // Three parameters a row make at most 900 in a statement, below 999, long SQLite's default
        // limit. With 650 dead rows the loop deletes 300, 300 and 50, all in one transaction.
        constexpr size_t chunk = 300;
        for (size_t start = 0; start < dead.size(); start += chunk) {
            size_t count = std::min(chunk, dead.size() - start);
            std::string sql =
                "DELETE FROM runtime_instances WHERE (instance_id, leaf_pid, start_tvsec) IN (VALUES ";
            for (size_t i = 0; i < count; ++i)
                sql += i ? ",(?,?,?)" : "(?,?,?)";
            sql += ")";
            db::Statement s = c.prepare(sql);
            int index = 1;
            for (size_t i = 0; i < count; ++i) {
                const RuntimeInstance& row = dead[start + i];
                s.bind(index++, row.instanceId);
                s.bind(index++, static_cast<int64_t>(row.leafPid));
                s.bind(index++, row.startTvsec);
            }
            s.run();
        }
    });
}

// Goes through liveInstances, so every call probes the whole table and may prune it, not just the
// rows of this command.
std::vector<RuntimeInstance> RuntimeRegistry::instancesForCommand(const std::string& commandId) {
    std::vector<RuntimeInstance> result;
    for (auto& row : liveInstances())
        if (row.commandId && *row.commandId == commandId) result.push_back(std::move(row));
    return result;
}

// Ad hoc means a row without a command id. A row that has one is left out even when its slug
// matches.
std::vector<RuntimeInstance> RuntimeRegistry::adHocInstances(const std::string& slug) {
    std::vector<RuntimeInstance> result;
    for (auto& row : liveInstances())
        if (!row.commandId && row.slug && *row.slug == slug) result.push_back(std::move(row));
    return result;
}

// Flags the rows by id and returns the same list with the flag set, including instances whose row
// has gone in the meantime. It sends no signal itself. An empty list returns early, since it needs
// no write.
std::vector<RuntimeInstance> RuntimeRegistry::requestStop(std::vector<RuntimeInstance> instances) {
    if (instances.empty()) return instances;
    dbQueue_->write([&](db::Connection& c) {
        // One parameter a row, so 1200 instances take three statements of 500, 500 and 200 within
        // a single write.
        constexpr size_t chunk = 500;
        for (size_t start = 0; start < instances.size(); start += chunk) {
            size_t count = std::min(chunk, instances.size() - start);
            std::string sql = "UPDATE runtime_instances SET stop_requested = 1 WHERE instance_id IN (";
            for (size_t i = 0; i < count; ++i)
                sql += i ? ",?" : "?";
            sql += ")";
            db::Statement s = c.prepare(sql);
            for (size_t i = 0; i < count; ++i)
                s.bind(static_cast<int>(i + 1), instances[start + i].instanceId);
            s.run();
        }
    });
    for (auto& instance : instances)
        instance.stopRequested = true;
    return instances;
}

// The listing comes first, so its dead rows are normally pruned before the flag is set. A row
// saved between the two steps is flagged but is not in the result; stopRequestedInstances does
// return it.
std::vector<RuntimeInstance> RuntimeRegistry::requestStopAll() {
    std::vector<RuntimeInstance> live = liveInstances();
    markAllStopRequested();
    for (auto& instance : live)
        instance.stopRequested = true;
    return live;
}

void RuntimeRegistry::markAllStopRequested() {
    dbQueue_->write([](db::Connection& c) { c.execute("UPDATE runtime_instances SET stop_requested = 1"); });
}

// A save can raise the stop flag but not lower it: with 1 stored and 0 in the new row, MAX(1, 0)
// keeps 1. To start without the flag, the row has to be deleted before it is saved. All other
// columns take the new values. An empty token is stored as NULL, which decodeInstance turns back
// into an empty string.
void RuntimeRegistry::saveInstance(const RuntimeInstance& row) {
    // An upsert rather than a replace: a stop request that landed since the caller read its row must
    // survive a relaunch that saves the row again.
    dbQueue_->write([&](db::Connection& c) {
        c.run(std::string("INSERT INTO runtime_instances (") + instanceColumns +
                  ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                  "ON CONFLICT (instance_id) DO UPDATE SET command_id = excluded.command_id, slug = "
                  "excluded.slug, "
                  "display_name = excluded.display_name, leaf_pid = excluded.leaf_pid, pgid = excluded.pgid, "
                  "manager_pid = excluded.manager_pid, source = excluded.source, started_at = "
                  "excluded.started_at, "
                  "start_tvsec = excluded.start_tvsec, "
                  "stop_requested = MAX(runtime_instances.stop_requested, excluded.stop_requested), "
                  "manager_start_tvsec = excluded.manager_start_tvsec, run_token = excluded.run_token",
              row.instanceId, row.commandId, row.slug, row.displayName, static_cast<int64_t>(row.leafPid),
              static_cast<int64_t>(row.pgid), static_cast<int64_t>(row.managerPid), row.source,
              rows::bindable(row.startedAt), row.startTvsec, row.stopRequested, row.managerStartTvsec,
              row.runToken.empty() ? std::optional<std::string>() : std::optional<std::string>(row.runToken));
    });
}

// The key is the primary key, so a new exit replaces the previous one and the table holds one exit
// per key, not a history.
void RuntimeRegistry::saveExit(const RuntimeExit& row) {
    dbQueue_->write([&](db::Connection& c) {
        c.run("INSERT OR REPLACE INTO runtime_exits (key, command_id, slug, display_name, exit_code, "
              "exited_at, "
              "instance_id) VALUES (?, ?, ?, ?, ?, ?, ?)",
              row.key, row.commandId, row.slug, row.displayName, static_cast<int64_t>(row.exitCode),
              rows::bindable(row.exitedAt), row.instanceId);
    });
}

// Gives the exit stored for the key unless it is older than since; an exit at exactly that time
// counts. Both sides are compared as stored date text, so the query relies on that format sorting
// in time order.
std::optional<RuntimeExit> RuntimeRegistry::latestExit(const std::string& key, Timestamp since) {
    return dbQueue_->read([&](db::Connection& c) {
        auto& s =
            c.cached("SELECT * FROM runtime_exits WHERE key = ? AND exited_at >= ? ORDER BY exited_at DESC "
                     "LIMIT 1");
        s.bindAll(key, rows::bindable(since));
        std::optional<RuntimeExit> result;
        if (s.step()) result = decodeExit(s);
        s.reset();
        return result;
    });
}

// Returns the row as stored, with no liveness probe, so its process may be long gone. Unlike the
// listings, it does not catch the error for an undecodable row.
std::optional<RuntimeInstance> RuntimeRegistry::instance(const std::string& instanceId) {
    return dbQueue_->read([&](db::Connection& c) {
        auto& s = c.cached(std::string("SELECT ") + instanceColumns +
                           " FROM runtime_instances WHERE instance_id = ?");
        s.bindAll(instanceId);
        std::optional<RuntimeInstance> result;
        if (s.step()) result = decodeInstance(s);
        s.reset();
        return result;
    });
}

void RuntimeRegistry::deleteInstance(const std::string& instanceId) {
    dbQueue_->write(
        [&](db::Connection& c) { c.run("DELETE FROM runtime_instances WHERE instance_id = ?", instanceId); });
}

// True only when this call removed the row. If a relaunch has saved the same id with another leaf
// pid or start time, nothing matches, the new row stays and the result is false.
bool RuntimeRegistry::deleteInstanceIfUnchanged(const RuntimeInstance& instance) {
    return dbQueue_->write([&](db::Connection& c) {
        return c.run(
                   "DELETE FROM runtime_instances WHERE instance_id = ? AND leaf_pid = ? AND start_tvsec = ?",
                   instance.instanceId, static_cast<int64_t>(instance.leafPid), instance.startTvsec) > 0;
    });
}

// Rows come back unprobed, dead ones included, and nothing is pruned for being dead. A caller that
// means to signal them must first have the run proven, as the functions in RunTargets do.
std::vector<RuntimeInstance> RuntimeRegistry::stopRequestedInstances() {
    std::vector<UnreadableRow> unreadable;
    auto rows = dbQueue_->read([&](db::Connection& c) {
        return fetchReadable(c.cached(std::string("SELECT rowid AS registry_rowid, ") + instanceColumns +
                                      " FROM runtime_instances WHERE stop_requested = 1"),
                             unreadable);
    });
    reportUnreadable(unreadable);
    return rows;
}

// Probes again instead of relying on an earlier listing. With states from liveInstances at hand,
// aggregateStateOf gives the answer without touching the processes.
std::string RuntimeRegistry::aggregateState(const std::vector<RuntimeInstance>& instances) {
    return aggregateStateOf(probeLiveness(instances));
}

// One live leaf is enough for "running": {managerAlive, leafAlive} gives "running", {managerAlive}
// gives "restarting". Dead entries are not filtered out here, so the list should hold live
// instances, as liveInstances returns them.
std::string RuntimeRegistry::aggregateStateOf(const std::vector<InstanceLiveness>& states) {
    if (states.empty()) return "stopped";
    for (InstanceLiveness state : states)
        if (state == InstanceLiveness::leafAlive) return "running";
    return "restarting";
}

// Gives one state per instance in the same order, dead ones included, so the indexes of both lists
// match.
std::vector<InstanceLiveness> probeLiveness(const std::vector<RuntimeInstance>& instances) {
    std::vector<InstanceLiveness> states;
    states.reserve(instances.size());
    for (const auto& instance : instances)
        states.push_back(instance.liveness());
    return states;
}

} // namespace runyard
