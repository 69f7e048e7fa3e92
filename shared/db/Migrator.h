#pragma once
// Applies named migrations once, in order. Each is applied together with its row in
// `runyard_migrations` (identifier TEXT NOT NULL PRIMARY KEY), all of them under one write lock, so
// processes that open the same new file at the same moment apply each migration exactly once.
#include <functional>
#include <string>
#include <vector>

#include "shared/db/Connection.h"

namespace runyard::db {

class Migrator {
  public:
    void registerMigration(std::string identifier, std::function<void(Connection&)> migrate);

    // Creates `runyard_migrations` when missing and applies every migration not yet recorded, in one
    // immediate transaction that reads what is recorded again once it holds the lock. An up-to-date file
    // is only read. Throws DatabaseError; a failing migration leaves the database as it was before that
    // migration, with the ones before it applied.
    void migrate(Connection& connection) const;

    // migrate(), tried up to three times 150 ms apart: the app and the tool may both meet a new file at
    // the same moment, and a migration that fails (a lock held past the busy time-out) is tried again
    // after a pause. Rethrows the last failure.
    void migrateRetrying(Connection& connection) const;

    // The identifiers recorded in the database (in table order).
    static std::vector<std::string> appliedIdentifiers(Connection& connection);

    // True when every registered migration is recorded.
    bool hasCompletedMigrations(Connection& connection) const;

  private:
    struct Migration {
        std::string identifier;
        std::function<void(Connection&)> migrate;
    };
    std::vector<Migration> migrations_;
};

} // namespace runyard::db
