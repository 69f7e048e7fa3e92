#include "runyard-cli/catalogue/CatalogueAccess.h"

#include "runyard-cli/console/CommandSupport.h"
#include "shared/catalogue/AppSettings.h"
#include "shared/catalogue/CatalogueDatabase.h"
#include "shared/catalogue/RecordSupport.h"
#include "shared/platform/Notification.h"

namespace runyard::cli {

CLIDatabaseManager::CLIDatabaseManager(const StorageLocation& location)
    : dbQueue_(CatalogueDatabase::open(location)) {}

std::vector<CommandConfig> CLIDatabaseManager::fetchCommands() {
    return dbQueue_->read([](db::Connection& c) { return CatalogueDatabase::fetchCommandsByName(c); });
}

std::vector<NameAndCommand> CLIDatabaseManager::fetchNamesAndCommands() {
    return dbQueue_->read([](db::Connection& c) {
        // Ordered as the full records are (the name index), so that equal names keep the same order.
        // The id is not shown, but a row whose id is no UUID is damaged and fails as a full read would.
        db::Statement statement = c.prepare("SELECT id, name, command FROM command_configs ORDER BY name ASC");
        std::vector<NameAndCommand> commands;
        while (statement.step()) {
            detail::requiredUuid(statement, "id");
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

std::unique_ptr<CLIDatabaseManager> openDatabase() {
    try {
        return std::make_unique<CLIDatabaseManager>(settings::resolveStorageLocation());
    } catch (const std::exception&) {
        printErrorLine(styledError("Runyard database not found. Please run the app first to initialize."));
        exitWith(exitcode::failure);
    }
}

void postCommandsChanged() {
    platform::postNotification(platform::commandsChangedNotificationName);
}

} // namespace runyard::cli
