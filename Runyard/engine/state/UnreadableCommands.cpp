/*
 * Installs, once per process, a catalogue handler that logs an unreadable saved command the first
 * time its row and reason are seen together.
 */
#include "Runyard/engine/state/UnreadableCommands.h"

#include <mutex>
#include <set>
#include <string>

#include "Runyard/engine/logging/Log.h"
#include "shared/catalogue/CatalogueDatabase.h"

namespace runyard {

void warnAboutUnreadableCommands() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        CatalogueDatabase::setUnreadableCommandHandler([](const std::string& row, const std::string& reason) {
            static std::mutex mutex;
            static std::set<std::string> named;
            {
                // Guards only the set: the lock is released before the log is written.
                std::lock_guard guard(mutex);
                if (!named.insert(row + reason).second) return;
            }
            log::toError(log::catalogue(), "⚠️ Catalogue: skipping unreadable saved command " + row + ": " + reason);
        });
    });
}

} // namespace runyard
