#pragma once
// One SQLite connection (RAII). Not thread-safe by itself: DatabaseQueue and DatabasePool serialize use.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shared/db/DatabaseError.h"
#include "shared/db/Statement.h"

struct sqlite3;

namespace runyard::db {

struct OpenOptions {
    bool readOnly = false;
    bool create = true;          // create the file when missing (ignored when readOnly)
    int busyTimeoutMs = 0;       // 0: a locked database fails at once with SQLITE_BUSY
    bool makeFilePrivate = true; // chmod 0600 on a file this connection created
};

class Connection {
  public:
    // Opens (and validates, by reading the schema) the database file. Throws DatabaseError.
    Connection(const std::filesystem::path& file, const OpenOptions& options = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one or more statements that take no parameters (schema, pragmas).
    void execute(std::string_view sql);

    // Puts the file in write-ahead-log mode (nothing to do when it is already). Waits up to the busy
    // timeout for other connections to the file, like any other write. Throws DatabaseError.
    void enterWalMode();

    // A new statement with the given SQL.
    Statement prepare(std::string_view sql);

    // A statement prepared once per connection and reused; it comes back reset, with no bindings.
    Statement& cached(std::string_view sql);

    // Convenience: runs `sql` with `args` bound and returns the number of changed rows.
    template <class... A> int run(std::string_view sql, const A&... args) {
        Statement& s = cached(sql);
        s.bindAll(args...);
        s.run();
        int n = changes();
        s.reset();
        return n;
    }

    // The first column of the first row as an integer (none when there is no row or it is NULL).
    template <class... A> std::optional<int64_t> scalarInt(std::string_view sql, const A&... args) {
        Statement& s = cached(sql);
        s.bindAll(args...);
        std::optional<int64_t> result;
        if (s.step() && !s.isNull(0)) result = s.int64At(0);
        s.reset();
        return result;
    }
    template <class... A> std::optional<std::string> scalarText(std::string_view sql, const A&... args) {
        Statement& s = cached(sql);
        s.bindAll(args...);
        std::optional<std::string> result;
        if (s.step() && !s.isNull(0)) result = s.textAt(0);
        s.reset();
        return result;
    }

    // Runs `body` inside BEGIN IMMEDIATE … COMMIT (a savepoint when a transaction is already open);
    // rolls back and rethrows when it throws.
    template <class F> auto transaction(F&& body) -> decltype(body()) {
        const bool nested = inTransaction();
        execute(nested ? "SAVEPOINT runyard_nested" : "BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                execute(nested ? "RELEASE runyard_nested" : "COMMIT");
            } else {
                auto result = body();
                execute(nested ? "RELEASE runyard_nested" : "COMMIT");
                return result;
            }
        } catch (...) {
            rollbackQuietly(nested);
            throw;
        }
    }

    bool tableExists(std::string_view table);
    int changes() const;
    bool inTransaction() const;
    const std::filesystem::path& path() const { return path_; }
    sqlite3* handle() const { return db_; }

  private:
    void rollbackQuietly(bool nested);
    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    int busyTimeoutMs_ = 0;
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

} // namespace runyard::db
