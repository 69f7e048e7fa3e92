#pragma once
// Serialized access to one connection: every read or write closure runs alone, on the calling thread.
#include <functional>
#include <memory>
#include <mutex>

#include "shared/db/Connection.h"

namespace runyard::db {

struct DatabaseConfiguration {
    OpenOptions open;
    // Runs on every new connection before it is used (pragmas, functions).
    std::function<void(Connection&)> prepareConnection;
};

class DatabaseQueue {
  public:
    // Opens the file and runs the preparation hook. Throws DatabaseError.
    DatabaseQueue(const std::filesystem::path& file, DatabaseConfiguration configuration = {});

    // Runs `body(connection)` alone on the connection (no transaction).
    template <class F> auto read(F&& body) -> decltype(body(std::declval<Connection&>())) {
        std::lock_guard lock(mutex_);
        return body(*connection_);
    }
    // Runs `body(connection)` alone inside one transaction (rolled back when it throws).
    template <class F> auto write(F&& body) -> decltype(body(std::declval<Connection&>())) {
        std::lock_guard lock(mutex_);
        return connection_->transaction([&] { return body(*connection_); });
    }
    // Runs `body(connection)` alone with no transaction around it (VACUUM, backups, pragmas).
    template <class F> auto writeWithoutTransaction(F&& body) -> decltype(body(std::declval<Connection&>())) {
        std::lock_guard lock(mutex_);
        return body(*connection_);
    }

    const std::filesystem::path& path() const { return connection_->path(); }

  private:
    std::recursive_mutex mutex_;
    std::unique_ptr<Connection> connection_;
};

} // namespace runyard::db
