/*
 * Opens the one connection, then runs the optional preparation hook on it before any closure can.
 */
#include "shared/db/DatabaseQueue.h"

namespace runyard::db {

DatabaseQueue::DatabaseQueue(const std::filesystem::path& file, DatabaseConfiguration configuration)
    : connection_(std::make_unique<Connection>(file, configuration.open)) {
    if (configuration.prepareConnection) configuration.prepareConnection(*connection_);
}

} // namespace runyard::db
