#include "shared/db/Migrator.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace runyard::db {

namespace {

constexpr int migrationAttempts = 3;
constexpr auto migrationRetryPause = std::chrono::milliseconds(150);

} // namespace

void Migrator::registerMigration(std::string identifier, std::function<void(Connection&)> migrate) {
    migrations_.push_back({std::move(identifier), std::move(migrate)});
}

std::vector<std::string> Migrator::appliedIdentifiers(Connection& connection) {
    std::vector<std::string> applied;
    if (!connection.tableExists("runyard_migrations")) return applied;
    Statement statement = connection.prepare("SELECT identifier FROM runyard_migrations");
    while (statement.step())
        applied.push_back(statement.textAt(0));
    return applied;
}

void Migrator::migrate(Connection& connection) const {
    // A file that is up to date is left without taking the write lock.
    if (hasCompletedMigrations(connection)) return;
    // Checking and applying happen under one write lock, with what is applied read again inside it:
    // another process may be migrating the same file at this moment, and must find each migration
    // either not begun or done. Each migration keeps its own savepoint, so one that fails leaves the
    // file at the last one that succeeded.
    std::exception_ptr failure;
    connection.transaction([&] {
        connection.execute(
            "CREATE TABLE IF NOT EXISTS runyard_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
        std::vector<std::string> applied = appliedIdentifiers(connection);
        for (const auto& migration : migrations_) {
            if (std::find(applied.begin(), applied.end(), migration.identifier) != applied.end()) continue;
            try {
                connection.transaction([&] {
                    migration.migrate(connection);
                    connection.run("INSERT INTO runyard_migrations (identifier) VALUES (?)",
                                   migration.identifier);
                });
            } catch (...) {
                failure = std::current_exception();
                return;
            }
        }
    });
    if (failure) std::rethrow_exception(failure);
}

void Migrator::migrateRetrying(Connection& connection) const {
    for (int attempt = 1;; ++attempt) {
        try {
            migrate(connection);
            return;
        } catch (const std::exception&) {
            if (attempt >= migrationAttempts) throw;
            std::this_thread::sleep_for(migrationRetryPause);
        }
    }
}

bool Migrator::hasCompletedMigrations(Connection& connection) const {
    std::vector<std::string> applied = appliedIdentifiers(connection);
    return std::all_of(migrations_.begin(), migrations_.end(), [&](const Migration& m) {
        return std::find(applied.begin(), applied.end(), m.identifier) != applied.end();
    });
}

} // namespace runyard::db
