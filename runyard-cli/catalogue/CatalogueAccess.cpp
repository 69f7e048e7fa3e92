#include "runyard-cli/catalogue/CatalogueAccess.h"

#include <sqlite3.h>

#include <system_error>

#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/console/TerminalText.h"
#include "shared/catalogue/AppSettings.h"
#include "shared/catalogue/CatalogueDatabase.h"
#include "shared/catalogue/RecordSupport.h"
#include "shared/db/DatabaseError.h"
#include "shared/platform/Notification.h"

namespace runyard::cli {

// A lock the app holds is waited for as long as the app waits for one of ours.
CLIDatabaseManager::CLIDatabaseManager(const StorageLocation& location)
    : dbQueue_(CatalogueDatabase::open(location, catalogueLockWaitMs)) {}

std::vector<CommandConfig> CLIDatabaseManager::fetchCommands() {
    return dbQueue_->read([](db::Connection& c) { return CatalogueDatabase::fetchCommandsByName(c); });
}

std::vector<NameAndCommand> CLIDatabaseManager::fetchNamesAndCommands() {
    return dbQueue_->read([](db::Connection& c) {
        // Ordered as the full records are (the name index), so that equal names keep the same order.
        // The id is not shown, but a row whose id is no UUID is damaged and left out as a full read would.
        db::Statement statement = c.prepare("SELECT id, name, command FROM command_configs ORDER BY name ASC");
        std::vector<NameAndCommand> commands;
        while (statement.step()) {
            try {
                detail::requiredUuid(statement, "id");
            } catch (const std::exception& error) {
                CatalogueDatabase::reportUnreadableCommand(statement, error);
                continue;
            }
            commands.push_back(NameAndCommand{statement.textAt(1), statement.textAt(2)});
        }
        return commands;
    });
}

std::vector<CommandConfig> CLIDatabaseManager::fetchCommandsNamed(const std::function<bool(std::string_view)>& keep) {
    return dbQueue_->read([&](db::Connection& c) { return CatalogueDatabase::fetchCommandsByName(c, keep); });
}

int64_t CLIDatabaseManager::maxSortOrder() {
    return dbQueue_->read([](db::Connection& c) { return CatalogueDatabase::maxSortOrder(c); });
}

void CLIDatabaseManager::saveCommand(const CommandConfig& command) {
    dbQueue_->write([&](db::Connection& c) { command.save(c); });
}

void CLIDatabaseManager::updateCommand(const CommandConfig& command) {
    dbQueue_->write([&](db::Connection& c) { command.update(c); });
}

void CLIDatabaseManager::deleteCommand(const platform::Uuid& id) {
    dbQueue_->write([&](db::Connection& c) { CatalogueDatabase::deleteCommandAndSidebarRows(c, id); });
}

namespace {

std::string catalogueOpenFailure(const std::filesystem::path& file, const std::exception& error) {
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored))
        return "Runyard database not found. Please run the app first to initialize.";
    // The file is there: saying it was not found would send the user to make a new one.
    const auto* database = dynamic_cast<const db::DatabaseError*>(&error);
    if (database && (database->code() == SQLITE_NOTADB || database->code() == SQLITE_CORRUPT))
        return "Runyard database at '" + file.string() + "' is damaged (" + error.what() +
               "). Restore a backup or move the file aside.";
    return "Runyard database at '" + file.string() + "' could not be opened: " + error.what();
}

} // namespace

std::unique_ptr<CLIDatabaseManager> openDatabase() {
    const StorageLocation location = settings::resolveStorageLocation();
    try {
        return std::make_unique<CLIDatabaseManager>(location);
    } catch (const std::exception& error) {
        printErrorLine(styledError(withoutControlCharacters(
            catalogueOpenFailure(location.storageDirectory() / catalogueFileName, error))));
        exitWith(exitcode::failure);
    }
}

void postCommandsChanged() {
    platform::postNotification(platform::commandsChangedNotificationName);
}

} // namespace runyard::cli
