/*
 * Reads the stored session in one catalogue read and turns sidebar rows into stopped entries.
 * beginReading() starts the read on another thread and take() collects it, or reads on the calling
 * thread when none was begun. restoredEntries() is a separate step on the rows and commands read,
 * and shares no state with the reading.
 */
#include "Runyard/engine/state/SessionRestore.h"

#include <unordered_map>
#include <unordered_set>

#include "Runyard/engine/state/CommandNaming.h"

namespace runyard {

namespace {

constexpr int64_t restoredBufferCapacity = 100000;

RunningProcessPtr restoredSavedEntry(const SidebarProcess& row, const CommandConfig& command) {
    // The command as saved now supplies the settings, and the row's values are set over them.
    // Keeping the row's id lets the stored sidebar order still name this entry.
    RunningProcess::Settings settings = RunningProcess::Settings::fromCommand(command);
    settings.id = row.id;
    settings.status = ProcessStatus::stopped();
    settings.bufferCapacity = restoredBufferCapacity;
    auto entry = RunningProcess::create(settings);
    // The stored name may carry the copy number of a second entry of the command: it stays.
    entry->setDisplayName(CommandNaming::renamedDisplayName(command.name, row.displayName));
    entry->appendStatusLine("📋 Restored from previous session (stopped)");
    return entry;
}

// The row must have both its command text and its folder; restoredEntries() tests this first.
RunningProcessPtr restoredAdHocEntry(const SidebarProcess& row) {
    RunningProcess::Settings settings;
    settings.id = row.id;
    settings.name = row.displayName;
    settings.commandText = *row.commandText;
    settings.workingDirectory = *row.workingDirectory;
    settings.isAdHoc = true;
    settings.status = ProcessStatus::stopped();
    settings.bufferCapacity = restoredBufferCapacity;
    auto entry = RunningProcess::create(settings);
    entry->appendStatusLine("📋 Restored ad-hoc command from previous session (stopped)");
    return entry;
}

} // namespace

SessionRestore::StoredSession SessionRestore::read(const std::shared_ptr<CatalogueDatabase>& catalogue) {
    StoredSession session;
    if (!catalogue || !catalogue->dbQueue()) {
        // Parts that are set but empty mean that nothing is stored; an unset part means that its
        // read failed.
        session.commands.emplace();
        session.adHocHistory.emplace();
        session.sidebar.emplace();
        return session;
    }
    try {
        catalogue->read([&](db::Connection& connection) {
            session.commands = CatalogueDatabase::fetchCommands(connection);
            session.adHocHistory = AdHocHistoryEntry::fetchRecent(connection);
            session.sidebar.emplace(CatalogueDatabase::fetchSidebarItems(connection),
                                    CatalogueDatabase::fetchSidebarOrder(connection));
        });
    } catch (...) {
        // Kept as a value, so the parts read before the failure still reach the caller.
        session.error = std::current_exception();
    }
    return session;
}

void SessionRestore::beginReading(std::shared_ptr<CatalogueDatabase> catalogue) {
    // The async policy forces a thread, where the default could put the read off until get(). The
    // captured pointer keeps the catalogue alive meanwhile. Destroying or replacing the future
    // waits for the read to end.
    started_ = std::async(std::launch::async, [catalogue = std::move(catalogue)] { return read(catalogue); });
}

SessionRestore::StoredSession SessionRestore::take(const std::shared_ptr<CatalogueDatabase>& catalogue) {
    // get() waits for the read and empties the future, so the next take() reads afresh. A read
    // already begun is used whatever `catalogue` is passed.
    return started_.valid() ? started_.get() : read(catalogue);
}

std::vector<RunningProcessPtr> SessionRestore::restoredEntries(const std::vector<SidebarProcess>& rows,
                                                               const std::vector<CommandConfig>& commands,
                                                               const std::vector<RunningProcessPtr>& live) {
    std::unordered_map<platform::Uuid, const CommandConfig*> commandById;
    for (const auto& command : commands)
        commandById.emplace(command.id, &command); // the first command with an id wins
    // A second load (after a restore of the catalogue) never puts a second entry with one id in the list.
    std::unordered_set<platform::Uuid> liveIds;
    for (const auto& entry : live)
        liveIds.insert(entry->id());

    std::vector<RunningProcessPtr> restored;
    for (const auto& row : rows) {
        if (liveIds.count(row.id)) continue;
        RunningProcessPtr entry;
        if (row.isAdHoc) {
            if (row.commandText && row.workingDirectory) entry = restoredAdHocEntry(row);
        } else if (row.commandConfigId) {
            if (auto it = commandById.find(*row.commandConfigId); it != commandById.end())
                entry = restoredSavedEntry(row, *it->second);
        }
        // A row that gave no entry does not claim its id, so a later row with that id can still be
        // restored.
        if (!entry) continue;
        // Done before the move, which leaves `entry` null.
        liveIds.insert(entry->id());
        restored.push_back(std::move(entry));
    }
    return restored;
}

} // namespace runyard
