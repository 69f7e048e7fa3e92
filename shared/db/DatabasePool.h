#pragma once
// A write-ahead-log pool: one writer connection and up to `maxReaders` reader connections, so reads
// run beside the writer and beside each other.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "shared/db/DatabaseQueue.h"

namespace runyard::db {

class DatabasePool {
  public:
    // Every connection waits at least this long on a lock, whatever the configuration asks for.
    static constexpr int minimumBusyTimeoutMs = 5000;

    // Opens the writer (which sets journal_mode=WAL after the preparation hook). Throws DatabaseError.
    DatabasePool(const std::filesystem::path& file, DatabaseConfiguration configuration = {},
                 int maxReaders = 4);
    ~DatabasePool();

    // Runs `body(connection)` on a reader connection, inside a read transaction (a stable snapshot).
    template <class F> auto read(F&& body) -> decltype(body(std::declval<Connection&>())) {
        Lease lease(*this);
        lease.connection->execute("BEGIN DEFERRED");
        try {
            if constexpr (std::is_void_v<decltype(body(*lease.connection))>) {
                body(*lease.connection);
                lease.connection->execute("COMMIT");
            } else {
                auto result = body(*lease.connection);
                lease.connection->execute("COMMIT");
                return result;
            }
        } catch (...) {
            try {
                lease.connection->execute("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    }
    // Runs `body(connection)` on the writer inside one transaction.
    template <class F> auto write(F&& body) -> decltype(body(std::declval<Connection&>())) {
        std::lock_guard lock(writerMutex_);
        return writer_->transaction([&] { return body(*writer_); });
    }
    // Runs `body(connection)` on the writer with no transaction (checkpoints, vacuum, pragmas).
    template <class F> auto writeWithoutTransaction(F&& body) -> decltype(body(std::declval<Connection&>())) {
        std::lock_guard lock(writerMutex_);
        return body(*writer_);
    }

    const std::filesystem::path& path() const { return path_; }

  private:
    struct Lease {
        explicit Lease(DatabasePool& pool);
        ~Lease();
        DatabasePool& pool;
        Connection* connection;
    };
    Connection* acquireReader();
    void releaseReader(Connection* connection);

    std::filesystem::path path_;
    DatabaseConfiguration configuration_;
    int maxReaders_;
    std::mutex writerMutex_;
    std::unique_ptr<Connection> writer_;
    std::mutex readersMutex_;
    std::condition_variable readerAvailable_;
    std::vector<std::unique_ptr<Connection>> readers_;
    std::vector<Connection*> idleReaders_;
};

} // namespace runyard::db
