#include "shared/db/Connection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "shared/platform/Paths.h"

namespace runyard::db {

namespace {

// Process-wide settings, made once before SQLite starts. Nothing here reads SQLite's memory statistics,
// and keeping them takes a global lock around every allocation, which a busy writer pays on each row.
void configureSqliteOnce() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

Connection::Connection(const std::filesystem::path& file, const OpenOptions& options)
    : path_(file), busyTimeoutMs_(options.busyTimeoutMs) {
    configureSqliteOnce();
    int flags = SQLITE_OPEN_NOMUTEX;
    if (options.readOnly)
        flags |= SQLITE_OPEN_READONLY;
    else
        flags |= SQLITE_OPEN_READWRITE | (options.create ? SQLITE_OPEN_CREATE : 0);
    struct stat info {};
    const bool existed = stat(file.c_str(), &info) == 0;
    int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(rc & 0xFF, message);
    }
    sqlite3_extended_result_codes(db_, 0);
    if (options.busyTimeoutMs > 0) sqlite3_busy_timeout(db_, options.busyTimeoutMs);
    try {
        // Reading the schema proves the file is a database (a text file fails here with "file is not a
        // database").
        execute("SELECT count(*) FROM sqlite_master");
    } catch (...) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
    if (!existed && !options.readOnly && options.makeFilePrivate) platform::makeFilePrivate(file);
}

Connection::~Connection() {
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
}

void Connection::execute(std::string_view sql) {
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw DatabaseError(rc & 0xFF, message);
    }
}

void Connection::enterWalMode() {
    // Leaving the rollback journal takes the file's exclusive lock from within the statement's read of
    // it, and SQLite calls no busy handler for that step up: while another connection reads the file
    // (another process opening the same new file, say) the switch fails at once with "database is
    // locked". So it is tried again here, for as long as the busy timeout would have waited.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs_);
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        try {
            execute("PRAGMA journal_mode = WAL");
            return;
        } catch (const DatabaseError& error) {
            if (error.code() != SQLITE_BUSY || std::chrono::steady_clock::now() + pause > deadline) throw;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

Statement Connection::prepare(std::string_view sql) {
    return Statement(db_, sql);
}

Statement& Connection::cached(std::string_view sql) {
    std::string key(sql);
    auto it = cache_.find(key);
    if (it == cache_.end()) it = cache_.emplace(key, std::make_unique<Statement>(db_, sql)).first;
    it->second->reset();
    return *it->second;
}

bool Connection::tableExists(std::string_view table) {
    return scalarInt("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", table).has_value();
}

int Connection::changes() const {
    return sqlite3_changes(db_);
}
bool Connection::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

void Connection::rollbackQuietly(bool nested) {
    if (!inTransaction()) return;
    if (nested) {
        sqlite3_exec(db_, "ROLLBACK TO runyard_nested", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "RELEASE runyard_nested", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace runyard::db
