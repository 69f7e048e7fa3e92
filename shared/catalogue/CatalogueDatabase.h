#pragma once
// The catalogue database "runyard.sqlite": opening and migrating it, the queries and writes both
// programs make on it, and export and restore.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/catalogue/AdHocHistoryEntry.h"
#include "shared/catalogue/CommandConfig.h"
#include "shared/catalogue/SidebarRecords.h"
#include "shared/catalogue/StorageLocation.h"
#include "shared/db/DatabaseQueue.h"
#include "shared/db/Migrator.h"
#include "shared/platform/Dates.h"

namespace runyard {

inline constexpr const char* catalogueFileName = "runyard.sqlite";
// How long a catalogue statement waits for the other program's lock before it fails with SQLITE_BUSY.
inline constexpr int catalogueBusyTimeoutMs = 2000;
// How long a write of either program keeps waiting for a lock the other holds before it reports
// "database is locked": the app's catalogue writer tries again for this long, and the tool, which has
// nothing else to do meanwhile, waits as long on its connection.
inline constexpr int catalogueLockWaitMs = 30000;

// The catalogue's own errors; every other failure is the database's or the file system's, unchanged.
class CatalogueDatabaseError : public std::runtime_error {
  public:
    enum class Kind {
        notInitialized,  // "Database has not been initialized"
        invalidDatabase, // "The selected file is not a valid Runyard database"
        migrationFailed, // "The database could not be migrated"
        sameFile,        // "The selected file is the current Runyard database"
    };
    explicit CatalogueDatabaseError(Kind kind);
    Kind kind() const { return kind_; }
    static std::string description(Kind kind);

  private:
    Kind kind_;
};

struct SidebarContents {
    std::vector<SidebarProcess> processes;
    std::vector<SidebarSeparator> separators;
};

class CatalogueDatabase {
  public:
    // Opens the catalogue of `location` (see openDatabase); dbQueue() is null when that failed.
    explicit CatalogueDatabase(StorageLocation location);
    // Adopts an already opened queue (or none).
    CatalogueDatabase(StorageLocation location, std::shared_ptr<db::DatabaseQueue> queue);
    virtual ~CatalogueDatabase();

    const std::shared_ptr<db::DatabaseQueue>& dbQueue() const { return queue_; }
    const StorageLocation& storageLocation() const { return location_; }
    // <storage directory>/runyard.sqlite
    std::filesystem::path databasePath() const;
    // True when `path` is the catalogue file or one of SQLite's companions of it (-wal, -shm, -journal).
    bool isCatalogueFile(const std::filesystem::path& path) const;

    // One read (no transaction) or one write transaction on the queue; CatalogueDatabaseError
    // (notInitialized) when there is no queue.
    template <class F> auto read(F&& body) const -> decltype(body(std::declval<db::Connection&>())) {
        return requireQueue().read(std::forward<F>(body));
    }
    template <class F> auto write(F&& body) const -> decltype(body(std::declval<db::Connection&>())) {
        return requireQueue().write(std::forward<F>(body));
    }

    // --- Opening ---
    // The connection settings of every catalogue connection: the busy time-out (catalogueBusyTimeoutMs
    // unless given), file 0600.
    static db::DatabaseConfiguration configuration(int busyTimeoutMs = catalogueBusyTimeoutMs);
    // The seven migrations "v1_create_command_configs" … "v7_add_custom_icon_type", in order.
    static db::Migrator migrator();
    // Applies the migrations the file has not recorded (see db::Migrator), trying again twice when
    // another process holds the file. Throws db::DatabaseError.
    static void migrate(db::Connection& connection);
    // Ensures the storage directory, opens "runyard.sqlite" there and migrates it. Throws
    // (std::filesystem::filesystem_error, db::DatabaseError).
    static std::shared_ptr<db::DatabaseQueue> open(const StorageLocation& location,
                                                   int busyTimeoutMs = catalogueBusyTimeoutMs);
    // The same; on failure reports "Failed to initialize database: <description>" (a failure of the
    // "Catalogue" area, on standard output unless the program routes those) and returns null.
    static std::shared_ptr<db::DatabaseQueue> openDatabase(const StorageLocation& location);

    // --- Queries and writes (run inside the caller's read or write of the queue) ---
    // A saved command's row that cannot be read (an id that is not a UUID, a malformed date or value) is
    // left out of every list below, so that one damaged row never blocks the rest; the handler, when one
    // is set for the process, hears of each with a description naming it ("'<name>' (id <id>)") and the
    // reason. It is called inside the caller's database access: keep it short.
    using UnreadableCommandHandler = std::function<void(const std::string& row, const std::string& reason)>;
    static void setUnreadableCommandHandler(UnreadableCommandHandler handler);
    // Names a row of command_configs (the statement's current row, with its "id" and "name" columns) that
    // did not read to the handler.
    static void reportUnreadableCommand(const db::Statement& statement, const std::exception& error);
    // Ordered by sort_order, then name (byte-wise).
    static std::vector<CommandConfig> fetchCommands(db::Connection& connection);
    // Ordered by name alone (byte-wise): the tool's order.
    static std::vector<CommandConfig> fetchCommandsByName(db::Connection& connection);
    // The commands whose name `keep` accepts, in the same order: only the names are read for the others.
    static std::vector<CommandConfig> fetchCommandsByName(db::Connection& connection,
                                                          const std::function<bool(std::string_view)>& keep);
    // MAX(sort_order), or -1 for an empty catalogue.
    static int64_t maxSortOrder(db::Connection& connection);
    // Deletes the command's sidebar rows, then the command (no row is no error); true when a command was
    // deleted. Run it inside one write.
    static bool deleteCommandAndSidebarRows(db::Connection& connection, const platform::Uuid& id);
    static void updateLastRunAt(db::Connection& connection, platform::Timestamp date,
                                const platform::Uuid& id);
    // Process rows and separator rows, each in sort order; rows of other item types are skipped.
    static SidebarContents fetchSidebarItems(db::Connection& connection);
    // (id, item type, sort order) of every row with a UUID id and non-NULL type and order.
    static std::vector<SidebarOrderEntry> fetchSidebarOrder(db::Connection& connection);
    // Rewrites the table: each id of `order` at its position, as the process or else the separator
    // with that id (the later one when two share an id); ids matching neither are skipped.
    static void saveSidebarItems(db::Connection& connection, const std::vector<SidebarProcess>& processes,
                                 const std::vector<SidebarSeparator>& separators,
                                 const std::vector<platform::Uuid>& order);

    // --- Whole-file operations ---
    // A consistent copy of the catalogue at `destination` (0600), made with VACUUM INTO. Throws
    // CatalogueDatabaseError(notInitialized) without a queue, std::filesystem::filesystem_error when
    // something exists at the destination, db::DatabaseError when the copy fails.
    void exportDatabase(const std::filesystem::path& destination) const;
    // Replaces the catalogue with the catalogue at `source`, after a backup
    // "runyard-backup-<unix seconds>.sqlite" of the current one in the storage directory. The source is
    // opened read-only and must be a catalogue; it is migrated in a staging copy, then copied into the
    // open connection with SQLite's backup API, so the queue stays usable and shows the new contents.
    // On any failure the current catalogue is unchanged. Returns the backup's path (none when there was
    // no catalogue file to back up).
    std::optional<std::filesystem::path> restoreDatabase(const std::filesystem::path& source);

    // The proposed export file name: "runyard-export-yyyy-MM-dd.sqlite" (local date).
    static std::string exportFileName(platform::Timestamp now = platform::now());

  private:
    db::DatabaseQueue& requireQueue() const;
    StorageLocation location_;
    std::shared_ptr<db::DatabaseQueue> queue_;
};

} // namespace runyard
