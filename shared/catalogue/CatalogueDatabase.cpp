/*
 * Opens the SQLite catalogue, brings its schema up to date, and reads, writes, exports and
 * restores its contents. Opening creates the storage directory, then the queue, then runs the
 * migrations before anyone gets the queue; a failure there is reported and leaves the object
 * without one. The static functions work on a connection the caller supplies and leave
 * transactions to that caller. Export and restore work on whole databases, and restore changes the
 * live catalogue only after a migrated copy and a backup exist.
 */
#include "shared/catalogue/CatalogueDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "shared/platform/Diagnostics.h"
#include "shared/platform/Paths.h"

namespace runyard {

namespace {

// The copy of migration 6, exactly as every build runs it.
constexpr const char* copySidebarProcessesStatement =
    "INSERT INTO sidebar_items (\n"
    "    id, item_type, sort_order,\n"
    "    command_config_id, display_name, is_adhoc, command_text, working_directory\n"
    ")\n"
    "SELECT\n"
    "    id, 'process', sort_order,\n"
    "    command_config_id, display_name, is_adhoc, command_text, working_directory\n"
    "FROM sidebar_processes";

// Names pre_command and custom_icon_type, which migrations v3 and v7 add, so these queries fail on
// a catalogue that has not been migrated.
constexpr const char* commandColumns =
    "SELECT id, name, command, pre_command, working_directory, environment_variables, auto_restart, "
    "restart_delay_seconds, sort_order, created_at, updated_at, last_run_at, custom_icon_type FROM "
    "command_configs";

// Every saved command in the order `orderBy` (a fixed clause of this file). The list is sized from the
// name index first: the records are large, and growing the list would move them.
std::mutex unreadableHandlerMutex;
// One handler for the whole process, shared by all catalogue objects and guarded by the mutex
// above. While it is empty, unreadable rows are skipped without a report.
CatalogueDatabase::UnreadableCommandHandler unreadableHandler;

// Appends the command of the statement's row, or names the row to the handler when it does not read.
void appendReadable(std::vector<CommandConfig>& commands, const db::Statement& statement) {
    // One bad row costs only itself, and the rest of the list still loads. Errors from step()
    // arise outside this block and do end the read.
    try {
        commands.push_back(CommandConfig::fromRow(statement));
    } catch (const std::exception& error) {
        CatalogueDatabase::reportUnreadableCommand(statement, error);
    }
}

std::vector<CommandConfig> fetchAllCommands(db::Connection& connection, const char* orderBy) {
    const auto count = connection.scalarInt("SELECT count(*) FROM command_configs").value_or(0);
    db::Statement statement = connection.prepare(std::string(commandColumns) + " ORDER BY " + orderBy);
    std::vector<CommandConfig> commands;
    // The count only sets the capacity, so rows that are skipped as unreadable do no harm to the
    // list.
    commands.reserve(static_cast<size_t>(std::max<int64_t>(0, count)));
    while (statement.step())
        appendReadable(commands, statement);
    return commands;
}

// Copies the whole database `source` into `destination` (its "main" schema) in one step; the destination
// is written in one transaction, so it is unchanged when the copy fails.
void copyDatabase(sqlite3* destination, sqlite3* source) {
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    // The low byte of an extended SQLite code is its primary code: 778, a write error, becomes 10,
    // the general I/O error.
    if (!backup) throw db::DatabaseError(sqlite3_errcode(destination) & 0xFF, sqlite3_errmsg(destination));
    // -1 asks for all remaining pages in this one call, so anything but SQLITE_DONE is a failure,
    // a busy database included.
    int rc = sqlite3_backup_step(backup, -1);
    // Comes before the check so that the backup object is freed on failure too, which also rolls
    // back an incomplete copy.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        // The destination does not hold a message for each kind of failure; when it has none, the
        // text comes from the step's own result code.
        int code = sqlite3_errcode(destination);
        throw db::DatabaseError(rc & 0xFF,
                                code != SQLITE_OK ? sqlite3_errmsg(destination) : sqlite3_errstr(rc));
    }
}

// Creates an empty file that must not exist yet, private to the user (0600).
void createNewPrivateFile(const std::filesystem::path& path) {
    // O_EXCL makes the test for an existing file and the creation a single step, so two processes
    // cannot both take the name.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::filesystem::filesystem_error("Cannot create file", path,
                                                std::error_code(errno, std::generic_category()));
    ::close(fd);
}

// SQLite finds a journal or log by the database's name, so one left behind could be applied to a
// new file of the same name. Errors are ignored because most of these files are normally absent.
void removeWithCompanions(const std::filesystem::path& file) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(file.string() + suffix, ignored);
}

} // namespace

CatalogueDatabaseError::CatalogueDatabaseError(Kind kind) : std::runtime_error(description(kind)), kind_(kind) {}

std::string CatalogueDatabaseError::description(Kind kind) {
    switch (kind) {
    case Kind::notInitialized:
        return "Database has not been initialized";
    case Kind::invalidDatabase:
        return "The selected file is not a valid Runyard database";
    case Kind::migrationFailed:
        return "The database could not be migrated";
    case Kind::sameFile:
        return "The selected file is the current Runyard database";
    }
    return "Unknown database error";
}

// The argument has been moved from by the time the queue opens, so openDatabase is given the
// member. This needs location_ to be declared before queue_, since members are initialised in
// declaration order. A failed open leaves queue_ null and the object still usable for
// restoreDatabase.
CatalogueDatabase::CatalogueDatabase(StorageLocation location)
    : location_(std::move(location)), queue_(openDatabase(location_)) {}

// Takes the queue as it is, without running migrations; a null queue acts like a failed open.
CatalogueDatabase::CatalogueDatabase(StorageLocation location, std::shared_ptr<db::DatabaseQueue> queue)
    : location_(std::move(location)), queue_(std::move(queue)) {}

CatalogueDatabase::~CatalogueDatabase() = default;

std::filesystem::path CatalogueDatabase::databasePath() const {
    return location_.storageDirectory() / catalogueFileName;
}

bool CatalogueDatabase::isCatalogueFile(const std::filesystem::path& path) const {
    const std::string live = databasePath().string();
    // The companion files count as the catalogue because they can hold committed pages that the
    // main file does not have yet, or those needed to undo a broken write.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        if (platform::sameFile(path, live + suffix)) return true;
    return false;
}

db::DatabaseQueue& CatalogueDatabase::requireQueue() const {
    if (!queue_) throw CatalogueDatabaseError(CatalogueDatabaseError::Kind::notInitialized);
    return *queue_;
}

db::DatabaseConfiguration CatalogueDatabase::configuration(int busyTimeoutMs) {
    db::DatabaseConfiguration configuration;
    configuration.open.busyTimeoutMs = busyTimeoutMs;
    configuration.open.makeFilePrivate = true;
    return configuration;
}

// Each step starts from the schema the one before it left: v5 alters the table of v2, and v6
// copies that table and drops it. A new step therefore belongs at the end, and an earlier one must
// keep describing the schema of its own time.
db::Migrator CatalogueDatabase::migrator() {
    db::Migrator migrator;
    migrator.registerMigration("v1_create_command_configs", [](db::Connection& c) {
        c.execute("CREATE TABLE command_configs (\n"
                  "    id TEXT PRIMARY KEY,\n"
                  "    name TEXT NOT NULL,\n"
                  "    command TEXT NOT NULL,\n"
                  "    working_directory TEXT NOT NULL DEFAULT '~',\n"
                  "    environment_variables TEXT NOT NULL DEFAULT '{}',\n"
                  "    auto_restart BOOLEAN NOT NULL DEFAULT 0,\n"
                  "    restart_delay_seconds INTEGER NOT NULL DEFAULT 5,\n"
                  "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
                  "    created_at DATETIME NOT NULL,\n"
                  "    updated_at DATETIME NOT NULL,\n"
                  "    last_run_at DATETIME\n"
                  ")");
        c.execute("CREATE INDEX idx_command_configs_name ON command_configs(name)");
    });
    migrator.registerMigration("v2_create_sidebar_processes", [](db::Connection& c) {
        c.execute("CREATE TABLE sidebar_processes (\n"
                  "    id TEXT PRIMARY KEY,\n"
                  "    command_config_id TEXT NOT NULL,\n"
                  "    display_name TEXT NOT NULL,\n"
                  "    sort_order INTEGER NOT NULL DEFAULT 0\n"
                  ")");
        c.execute("CREATE INDEX idx_sidebar_processes_sort_order ON sidebar_processes(sort_order)");
    });
    migrator.registerMigration("v3_add_pre_command", [](db::Connection& c) {
        c.execute("ALTER TABLE command_configs ADD COLUMN pre_command TEXT");
    });
    migrator.registerMigration("v4_create_adhoc_history", [](db::Connection& c) {
        c.execute("CREATE TABLE adhoc_history (\n"
                  "    id TEXT PRIMARY KEY,\n"
                  "    command TEXT NOT NULL,\n"
                  "    working_directory TEXT NOT NULL DEFAULT '~',\n"
                  "    created_at DATETIME NOT NULL,\n"
                  "    last_run_at DATETIME NOT NULL\n"
                  ")");
        // This index matches the ordering in fetchRecent and trim, and the next one the lookup by
        // command and directory in recordRun.
        c.execute("CREATE INDEX idx_adhoc_history_last_run ON adhoc_history(last_run_at)");
        c.execute("CREATE INDEX idx_adhoc_history_command_dir ON adhoc_history(command, working_directory)");
    });
    migrator.registerMigration("v5_sidebar_adhoc_support", [](db::Connection& c) {
        // SQLite accepts a NOT NULL column on an existing table only with a default, which here
        // marks the rows already present as not ad hoc. The two columns after it may be null and
        // start out so.
        c.execute("ALTER TABLE sidebar_processes ADD COLUMN is_adhoc BOOLEAN NOT NULL DEFAULT 0");
        c.execute("ALTER TABLE sidebar_processes ADD COLUMN command_text TEXT");
        c.execute("ALTER TABLE sidebar_processes ADD COLUMN working_directory TEXT");
    });
    migrator.registerMigration("v6_create_sidebar_items", [](db::Connection& c) {
        // One table holds both processes and separators, so the columns that belong to just one
        // kind have to allow null.
        c.execute("CREATE TABLE sidebar_items (\n"
                  "    id TEXT PRIMARY KEY,\n"
                  "    item_type TEXT NOT NULL,\n"
                  "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
                  "    command_config_id TEXT,\n"
                  "    display_name TEXT,\n"
                  "    is_adhoc BOOLEAN,\n"
                  "    command_text TEXT,\n"
                  "    working_directory TEXT,\n"
                  "    separator_label TEXT,\n"
                  "    separator_icon TEXT\n"
                  ")");
        c.execute("CREATE INDEX idx_sidebar_items_sort_order ON sidebar_items(sort_order)");
        // The copy must come before the drop. Each row keeps its id and sort_order, so the sidebar
        // looks the same afterwards; dropping the table also removes its index.
        c.execute(copySidebarProcessesStatement);
        c.execute("DROP TABLE sidebar_processes");
    });
    migrator.registerMigration("v7_add_custom_icon_type", [](db::Connection& c) {
        c.execute("ALTER TABLE command_configs ADD COLUMN custom_icon_type TEXT");
    });
    return migrator;
}

void CatalogueDatabase::migrate(db::Connection& connection) {
    migrator().migrateRetrying(connection);
}

std::shared_ptr<db::DatabaseQueue> CatalogueDatabase::open(const StorageLocation& location, int busyTimeoutMs) {
    // The directory has to exist first, because SQLite creates the database file but not its
    // parent folders.
    location.ensureStorageDirectory();
    auto queue = std::make_shared<db::DatabaseQueue>(location.storageDirectory() / catalogueFileName,
                                                     configuration(busyTimeoutMs));
    // Migrating before the queue is returned means that no caller can run a query against an older
    // schema.
    queue->writeWithoutTransaction([](db::Connection& connection) { migrate(connection); });
    return queue;
}

// Turns an exception into a report and a null queue. Later uses that need the queue then fail in
// requireQueue with notInitialized.
std::shared_ptr<db::DatabaseQueue> CatalogueDatabase::openDatabase(const StorageLocation& location) {
    try {
        return open(location);
    } catch (const std::exception& error) {
        platform::reportFailure("Catalogue", std::string("Failed to initialize database: ") + error.what());
        return nullptr;
    }
}

void CatalogueDatabase::setUnreadableCommandHandler(UnreadableCommandHandler handler) {
    std::lock_guard guard(unreadableHandlerMutex);
    unreadableHandler = std::move(handler);
}

void CatalogueDatabase::reportUnreadableCommand(const db::Statement& statement, const std::exception& error) {
    // The handler is copied under the lock and called after it is released. A handler may thus
    // call setUnreadableCommandHandler itself without a deadlock, and a slow one does not hold up
    // other threads.
    UnreadableCommandHandler handler;
    {
        std::lock_guard guard(unreadableHandlerMutex);
        handler = unreadableHandler;
    }
    if (!handler) return;
    const auto name = statement.optionalText("name");
    const auto id = statement.optionalText("id");
    // A row with neither field is described as "'' (id none)".
    handler("'" + name.value_or("") + "' (id " + id.value_or("none") + ")", error.what());
}

std::vector<CommandConfig> CatalogueDatabase::fetchCommands(db::Connection& connection) {
    // The name settles the order among commands with equal sort_order.
    return fetchAllCommands(connection, "sort_order ASC, name ASC");
}

std::vector<CommandConfig> CatalogueDatabase::fetchCommandsByName(db::Connection& connection) {
    return fetchAllCommands(connection, "name ASC");
}

// Works in two passes, so that the large records are read only for names that pass the filter: the
// first collects row ids in name order, the second loads each by its id. The result therefore
// keeps the name order without sorting again.
std::vector<CommandConfig> CatalogueDatabase::fetchCommandsByName(db::Connection& connection,
                                                                const std::function<bool(std::string_view)>& keep) {
    // The names come from the name index alone; ties in name keep the index's order (by row), as in the
    // whole list.
    std::vector<int64_t> kept;
    {
        db::Statement names = connection.prepare("SELECT rowid, name FROM command_configs ORDER BY name ASC");
        while (names.step())
            if (keep(names.textAt(1))) kept.push_back(names.int64At(0));
    }
    std::vector<CommandConfig> commands;
    if (kept.empty()) return commands;
    db::Statement statement = connection.prepare(std::string(commandColumns) +
                                                 " WHERE rowid = ?");
    commands.reserve(kept.size());
    for (int64_t rowid : kept) {
        statement.bindAll(rowid);
        // A row id that no longer matches is passed over, and an unreadable record is reported and
        // left out, so the result can be shorter than the list of ids.
        if (statement.step()) appendReadable(commands, statement);
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        statement.reset();
    }
    return commands;
}

int64_t CatalogueDatabase::maxSortOrder(db::Connection& connection) {
    // -1 for an empty table makes "maximum plus one" a valid next position in each case: 0 for the
    // first command, 5 after positions 0, 1 and 4.
    return connection.scalarInt("SELECT COALESCE(MAX(sort_order), -1) FROM command_configs").value_or(-1);
}

bool CatalogueDatabase::deleteCommandAndSidebarRows(db::Connection& connection, const platform::Uuid& id) {
    // The schema has no foreign key between the two tables, so sidebar rows do not go by
    // themselves. Both deletes need one surrounding transaction to succeed or fail together. The
    // result speaks only of the command; sidebar rows are removed even when no command has this
    // id.
    connection.run("DELETE FROM sidebar_items WHERE command_config_id = ?", id.toString());
    return CommandConfig::deleteOne(connection, id);
}

void CatalogueDatabase::updateLastRunAt(db::Connection& connection, platform::Timestamp date,
                                        const platform::Uuid& id) {
    // Leaves updated_at alone, as running a command does not edit it. An unknown id changes
    // nothing.
    connection.run("UPDATE command_configs\nSET last_run_at = ?\nWHERE id = ?",
                   platform::formatStoredDate(date), id.toString());
}

SidebarContents CatalogueDatabase::fetchSidebarItems(db::Connection& connection) {
    // A fresh statement: "*" must follow the table as it is now.
    db::Statement statement = connection.prepare("SELECT * FROM sidebar_items ORDER BY sort_order ASC");
    // Both lists come out in sidebar order, but how processes and separators interleave shows only
    // in their sort orders or through fetchSidebarOrder. Rows of another type are skipped. There
    // is no catch here, so an exception from fromRow ends the whole read.
    SidebarContents contents;
    while (statement.step()) {
        std::optional<std::string> type = statement.optionalText("item_type");
        if (type == sidebarProcessItemType)
            contents.processes.push_back(SidebarProcess::fromRow(statement));
        else if (type == sidebarSeparatorItemType)
            contents.separators.push_back(SidebarSeparator::fromRow(statement));
    }
    return contents;
}

std::vector<SidebarOrderEntry> CatalogueDatabase::fetchSidebarOrder(db::Connection& connection) {
    db::Statement statement =
        connection.prepare("SELECT id, item_type, sort_order FROM sidebar_items ORDER BY sort_order ASC");
    std::vector<SidebarOrderEntry> order;
    while (statement.step()) {
        // More lenient than fetchSidebarItems: a row with a null field or an id that does not
        // parse is left out, and the others are still returned.
        if (statement.isNull(0) || statement.isNull(1) || statement.isNull(2)) continue;
        std::optional<platform::Uuid> id = platform::Uuid::parse(statement.textAt(0));
        if (!id) continue;
        order.push_back({*id, statement.textAt(1), statement.int64At(2)});
    }
    return order;
}

void CatalogueDatabase::saveSidebarItems(db::Connection& connection,
                                         const std::vector<SidebarProcess>& processes,
                                         const std::vector<SidebarSeparator>& separators,
                                         const std::vector<platform::Uuid>& order) {
    // The table is emptied and written anew, so the caller needs a transaction around the call;
    // otherwise a failed insert would leave the sidebar partly saved.
    connection.execute("DELETE FROM sidebar_items");
    // The maps point into the caller's vectors, which stay unchanged during the call. If an id
    // occurs twice in one vector, the later element is used.
    std::unordered_map<platform::Uuid, const SidebarProcess*> processById;
    std::unordered_map<platform::Uuid, const SidebarSeparator*> separatorById;
    for (const auto& process : processes)
        processById[process.id] = &process;
    for (const auto& separator : separators)
        separatorById[separator.id] = &separator;
    // The order list decides what is saved and where. An item whose id is not in it is dropped,
    // and the sortOrder it came with is replaced. An id without an item writes nothing but still
    // uses up its position: with A, X, B and X unknown, A gets 0 and B gets 2. An id may occur
    // only once, as it is the primary key.
    for (size_t position = 0; position < order.size(); ++position) {
        const platform::Uuid& id = order[position];
        if (auto it = processById.find(id); it != processById.end()) {
            SidebarProcess row = *it->second;
            row.sortOrder = int64_t(position);
            insertRow(connection, sidebarItemsTable, row.encodeRow());
        } else if (auto found = separatorById.find(id); found != separatorById.end()) {
            SidebarSeparator row = *found->second;
            row.sortOrder = int64_t(position);
            insertRow(connection, sidebarItemsTable, row.encodeRow());
        }
    }
}

void CatalogueDatabase::exportDatabase(const std::filesystem::path& destination) const {
    db::DatabaseQueue& queue = requireQueue();
    // Claim the name first: this fails when anything is there, and gives the copy mode 0600.
    createNewPrivateFile(destination);
    // The file was created before this block, so the cleanup below can only delete the export's
    // own file and never one that was already there.
    try {
        // SQLite does not allow VACUUM inside a transaction. VACUUM INTO accepts an existing
        // target only if it is empty, which the file just created is.
        queue.writeWithoutTransaction([&](db::Connection& connection) {
            db::Statement statement = connection.prepare("VACUUM INTO ?");
            statement.bind(1, destination.string());
            statement.run();
        });
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(destination, ignored);
        throw;
    }
    platform::makeFilePrivate(destination);
}

// Replaces the catalogue's contents with those of the chosen file and returns the path of the
// backup, or none when there was no catalogue to back up. An exception in steps 1 to 3 leaves the
// catalogue as it was.
std::optional<std::filesystem::path> CatalogueDatabase::restoreDatabase(const std::filesystem::path& source) {
    const std::filesystem::path directory = location_.storageDirectory();
    const std::filesystem::path current = directory / catalogueFileName;
    // Checked before any file is touched, because the catalogue would otherwise become the source
    // of its own replacement.
    if (platform::sameFile(source, current)) throw CatalogueDatabaseError(CatalogueDatabaseError::Kind::sameFile);

    // 1. The chosen file, read-only: it must be a SQLite catalogue.
    std::unique_ptr<db::Connection> chosen;
    try {
        db::OpenOptions options;
        options.readOnly = true;
        options.create = false;
        chosen = std::make_unique<db::Connection>(source, options);
        // SQLite reads the file only when a query needs it, so a file that is no database may be
        // noticed here and not on opening. Both calls therefore sit in the same try block.
        if (!chosen->tableExists("command_configs"))
            throw CatalogueDatabaseError(CatalogueDatabaseError::Kind::invalidDatabase);
    } catch (const db::DatabaseError& error) {
        // Only these two codes mean that the content is wrong. Others, such as a busy or
        // unopenable file, pass through with their own message.
        if (error.code() == SQLITE_NOTADB || error.code() == SQLITE_CORRUPT)
            throw CatalogueDatabaseError(CatalogueDatabaseError::Kind::invalidDatabase);
        throw;
    }

    // 2. A migrated copy of it beside the catalogue; the catalogue itself is untouched so far.
    location_.ensureStorageDirectory();
    // The process id keeps two programs restoring at once from sharing a staging file. The removal
    // that follows clears what an earlier process with the same id may have left.
    const std::filesystem::path staging =
        directory / (".runyard-restore-" + std::to_string(::getpid()) + ".sqlite");
    removeWithCompanions(staging);
    // Declared before the staged connection and so destroyed after it: the connection is closed by
    // the time its files are deleted, on success and on an exception alike.
    struct StagingCleanup {
        std::filesystem::path path;
        ~StagingCleanup() { removeWithCompanions(path); }
    } cleanup{staging};
    db::Connection staged(staging, configuration().open);
    copyDatabase(staged.handle(), chosen->handle());
    chosen.reset();
    // The source may have changed since the first check, so the copy is tested as well. Without
    // this, migrating a copy that lacks the table could turn it into an empty catalogue.
    if (!staged.tableExists("command_configs"))
        throw CatalogueDatabaseError(CatalogueDatabaseError::Kind::invalidDatabase);
    migrate(staged);
    // Catalogues use SQLite's rollback journal; a copy of a write-ahead-log file would switch this one over.
    staged.execute("PRAGMA journal_mode = DELETE");

    // 3. The backup of the current catalogue, under a name that must be free.
    std::optional<std::filesystem::path> backup;
    // The name is precise to the second. A second restore within that second fails on the taken
    // name and does not overwrite the first backup.
    const std::filesystem::path backupPath =
        directory / ("runyard-backup-" + std::to_string(platform::unixSeconds(platform::now())) + ".sqlite");
    if (queue_) {
        createNewPrivateFile(backupPath);
        try {
            // SQLite treats the empty file just created as an empty database, so the copy fills it
            // and the file keeps its private mode.
            db::Connection backupConnection(backupPath, configuration().open);
            queue_->writeWithoutTransaction([&](db::Connection& connection) {
                copyDatabase(backupConnection.handle(), connection.handle());
            });
        } catch (...) {
            // A partial backup must not pass for a real one. Rethrowing stops the restore before
            // the catalogue is replaced.
            std::error_code ignored;
            std::filesystem::remove(backupPath, ignored);
            throw;
        }
        backup = backupPath;
    } else if (std::filesystem::exists(current)) {
        // The catalogue did not open: keep its bytes as they are.
        std::filesystem::copy_file(current, backupPath, std::filesystem::copy_options::none);
        platform::makeFilePrivate(backupPath);
        backup = backupPath;
    }

    // 4. Replace the contents. Through the open connection SQLite writes the new pages in one
    // transaction with its own journal, so no old journal or log can be replayed onto them.
    if (queue_) {
        // The queue object stays the same, so other holders of the shared pointer see the restored
        // contents without reopening.
        queue_->writeWithoutTransaction(
            [&](db::Connection& connection) { copyDatabase(connection.handle(), staged.handle()); });
    } else {
        // Reached only when the catalogue had not opened. Its main file, if there was one, has
        // been copied by now, and its old journal or log must not be applied to the new file.
        removeWithCompanions(current);
        {
            // The inner block closes this connection before openDatabase opens the same file
            // through a queue.
            db::Connection fresh(current, configuration().open);
            copyDatabase(fresh.handle(), staged.handle());
        }
        // A failure here is reported and leaves queue_ null; it does not throw.
        queue_ = openDatabase(location_);
    }
    return backup;
}

std::string CatalogueDatabase::exportFileName(platform::Timestamp now) {
    // Uses the local time zone, so the name carries the user's own calendar day. Exports from one
    // day share a name, and exportDatabase fails if the destination already exists.
    std::time_t seconds = static_cast<std::time_t>(platform::unixSeconds(now));
    std::tm local{};
    localtime_r(&seconds, &local);
    // The formatted date takes 10 characters and a terminating zero, which fits for four-digit
    // years.
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return std::string("runyard-export-") + date + ".sqlite";
}

} // namespace runyard
