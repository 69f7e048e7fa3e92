#include "shared/db/Migrator.h"

#include <algorithm>
#include <thread>

namespace runyard::db {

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
    if (!connection.tableExists("runyard_migrations"))
        connection.execute(
            "CREATE TABLE IF NOT EXISTS runyard_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
    std::vector<std::string> applied = appliedIdentifiers(connection);
    for (const auto& migration : migrations_) {
        if (std::find(applied.begin(), applied.end(), migration.identifier) != applied.end()) continue;
        connection.transaction([&] {
            migration.migrate(connection);
            connection.run("INSERT INTO runyard_migrations (identifier) VALUES (?)", migration.identifier);
        });
    }
}

void Migrator::migrate(Connection& connection, int attempts, std::chrono::milliseconds pause) const {
    for (int attempt = 1;; ++attempt) {
        try {
            migrate(connection);
            return;
        } catch (const std::exception&) {
            if (attempt >= attempts) throw;
            std::this_thread::sleep_for(pause);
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
