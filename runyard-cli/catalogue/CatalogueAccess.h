#pragma once
// The tool's connection to the app's catalogue database, and the few reads and writes its commands make.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/catalogue/CommandConfig.h"
#include "shared/catalogue/StorageLocation.h"
#include "shared/db/DatabaseQueue.h"

namespace runyard::cli {

// The two columns `list` prints of a saved command.
struct NameAndCommand {
    std::string name;
    std::string command;
};

class CLIDatabaseManager {
  public:
    // Ensures the storage directory, opens "runyard.sqlite" there and applies the catalogue migrations.
    // Every statement waits for a lock the app holds as long as the app's writes wait for one
    // (catalogueLockWaitMs). Throws when any of that fails.
    explicit CLIDatabaseManager(const StorageLocation& location);

    // Every saved command, ordered by name in binary order (the input of the slug table).
    std::vector<CommandConfig> fetchCommands();
    // The name and command line of every saved command, in the same order as fetchCommands().
    std::vector<NameAndCommand> fetchNamesAndCommands();
    // The commands whose name `keep` accepts, in the same order as fetchCommands().
    std::vector<CommandConfig> fetchCommandsNamed(const std::function<bool(std::string_view)>& keep);
    // The largest sort order, -1 for an empty catalogue.
    int64_t maxSortOrder();
    // Updates the command's row, or inserts it when there is none.
    void saveCommand(const CommandConfig& command);
    // Updates the command's row; throws RecordNotFoundError when it is gone.
    void updateCommand(const CommandConfig& command);
    // Deletes the command's sidebar rows and then the command, in one transaction.
    void deleteCommand(const platform::Uuid& id);

    db::DatabaseQueue& dbQueue() { return *dbQueue_; }

  private:
    std::shared_ptr<db::DatabaseQueue> dbQueue_;
};

// Opens the catalogue at the configured storage location. When it cannot be opened, prints
// "Error: Runyard database not found. Please run the app first to initialize." on standard error and
// ends the command with status 1.
std::unique_ptr<CLIDatabaseManager> openDatabase();

// Tells a running app that the catalogue changed (the system-wide change notification).
void postCommandsChanged();

} // namespace runyard::cli
