// Start-up of the application state: opening the catalogue, listening for the tool's catalogue changes,
// loading the saved commands and the ad-hoc history, and restoring the previous session's sidebar as
// stopped entries. Also the reload after the tool changed the catalogue.
#include <QMetaObject>
#include <unordered_map>
#include <unordered_set>

#include "Runyard/engine/logging/Log.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/state/CommandNaming.h"
#include "Runyard/engine/state/ExternalChangeBridge.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/SidebarItems.h"

namespace runyard {

namespace {

constexpr int64_t restoredBufferCapacity = 100000;

void printLine(const char* what, const std::exception& error) {
    log::toOutput(log::catalogue(), std::string(what) + error.what());
}

RunningProcessPtr restoredSavedEntry(const SidebarProcess& row, const CommandConfig& command) {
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

std::unique_ptr<AppState> AppState::createForApplication(SettingsStore* settings) {
    SettingsStore& store = settings ? *settings : SettingsStore::shared();
    const StorageLocation location = store.storageLocation();
    auto manager = std::make_shared<CatalogueDatabase>(location, CatalogueDatabase::openDatabase(location));
    auto state = std::make_unique<AppState>(std::move(manager), &store);
    // A settings file that did not read is moved aside before anything can write over it, and the user
    // is told where it went once the main window is up.
    connect(&store, &SettingsStore::unreadableFileSetAside, state.get(),
            [target = state.get()](const QString& message) { target->setAlertError(AppError::storageError(message)); },
            Qt::QueuedConnection);
    connect(&store, &SettingsStore::settingsNotSaved, state.get(),
            [target = state.get()](const QString& message) { target->setAlertError(AppError::storageError(message)); },
            Qt::QueuedConnection);
    store.setAsideUnreadableFile();
    state->startObservingExternalChanges();
    // The catalogue is read on a thread of its own while the creator builds the windows; the load itself
    // runs once the creator has returned to the event loop.
    if (state->catalogueDatabase_ && state->catalogueDatabase_->dbQueue())
        state->storedSession_ = std::async(std::launch::async, [target = state.get()] { return target->readStoredSession(); });
    state->sharedStoresOpening_ = std::async(std::launch::async, &ProcessManager::openSharedStores);
    QMetaObject::invokeMethod(
        state.get(), [target = state.get()] { target->loadData(); }, Qt::QueuedConnection);
    return state;
}

void AppState::startObservingExternalChanges() {
    // The observer of the whole process is registered once; every state listens for itself.
    ExternalChangeBridge& bridge = ExternalChangeBridge::shared();
    bridge.startObserving();
    connect(&bridge, &ExternalChangeBridge::commandsChangedExternally, this,
            &AppState::refreshCommandsAfterExternalChange, Qt::UniqueConnection);
}

void AppState::loadData() {
    loadData(true);
}

AppState::StoredSession AppState::readStoredSession() const {
    StoredSession session;
    if (!catalogueDatabase_ || !catalogueDatabase_->dbQueue()) {
        session.commands.emplace();
        session.adHocHistory.emplace();
        session.sidebar.emplace();
        return session;
    }
    try {
        catalogueDatabase_->read([&](db::Connection& connection) {
            session.commands = CatalogueDatabase::fetchCommands(connection);
            session.adHocHistory = AdHocHistoryEntry::fetchRecent(connection);
            session.sidebar.emplace(CatalogueDatabase::fetchSidebarItems(connection),
                                    CatalogueDatabase::fetchSidebarOrder(connection));
        });
    } catch (...) {
        session.error = std::current_exception();
    }
    return session;
}

void AppState::loadData(bool lookForOrphans) {
    try {
        // The reads begun at start-up serve the first load only.
        StoredSession session = storedSession_.valid() ? storedSession_.get() : readStoredSession();
        if (session.commands) setSavedCommands(std::move(*session.commands));
        if (session.adHocHistory) setAdHocHistory(std::move(*session.adHocHistory));
        if (session.sidebar) restoreSidebar(std::move(session.sidebar->first), session.sidebar->second);
        if (session.error) std::rethrow_exception(session.error);
    } catch (const std::exception& error) {
        printLine("Failed to load data: ", error);
        return;
    }
    if (lookForOrphans) processManager().detectOrphanedRuns();
}

void AppState::restoreSidebar(SidebarContents contents, const std::vector<SidebarOrderEntry>& order) {
    setSidebarSeparators(std::move(contents.separators));

    std::unordered_map<platform::Uuid, const CommandConfig*> commandById;
    for (const auto& command : savedCommands_)
        commandById.emplace(command.id, &command); // the first command with an id wins
    // A second load (after a restore of the catalogue) never puts a second entry with one id in the list.
    std::unordered_set<platform::Uuid> liveIds;
    for (const auto& entry : runningProcesses_)
        liveIds.insert(entry->id());

    // The restored entries join the list in one change, so its observers rebuild once, not once an entry.
    std::vector<RunningProcessPtr> restored;
    for (const auto& row : contents.processes) {
        if (liveIds.count(row.id)) continue;
        RunningProcessPtr entry;
        if (row.isAdHoc) {
            if (row.commandText && row.workingDirectory) entry = restoredAdHocEntry(row);
        } else if (row.commandConfigId) {
            if (auto it = commandById.find(*row.commandConfigId); it != commandById.end())
                entry = restoredSavedEntry(row, *it->second);
        }
        if (!entry) continue;
        liveIds.insert(entry->id());
        restored.push_back(std::move(entry));
    }
    // The order goes first: the sidebar's rows are then laid out once, when the entries join.
    std::vector<platform::Uuid> ids;
    ids.reserve(order.size());
    for (const auto& row : order)
        ids.push_back(row.id);
    setSidebarItemOrder(std::move(ids));
    if (!restored.empty())
        modifyRunningProcesses([&](auto& list) { list.insert(list.end(), restored.begin(), restored.end()); });

    if (selectedProcessId_) return;
    for (const auto& item : sidebarItems()) {
        if (!item.isProcess()) continue;
        setSelectedProcessId(item.id());
        break;
    }
}

void AppState::refreshCommandsAfterExternalChange() {
    reloadCommandsFromCatalogue();
}

void AppState::reloadCommandsFromCatalogue() {
    if (!hasCatalogue()) return;
    // Read in turn with the app's own writes, so the list never goes back to a state before them.
    auto fresh = std::make_shared<std::vector<CommandConfig>>();
    catalogueWriter_->read(
        catalogueDatabase_, this,
        [fresh](db::Connection& connection) { *fresh = CatalogueDatabase::fetchCommands(connection); },
        [this, fresh](const std::optional<std::string>& failure) {
            if (failure) {
                log::toOutput(log::catalogue(), "Failed to refresh commands after an external change: " + *failure);
                return;
            }
            applyFreshCommands(*fresh);
        });
}

void AppState::applyFreshCommands(const std::vector<CommandConfig>& fresh) {
    if (fresh == savedCommands_) return;
    setSavedCommands(fresh);
    for (const auto& command : savedCommands_)
        for (const auto& entry : runningProcesses_) {
            if (entry->commandConfigId() != command.id) continue;
            entry->setDisplayName(CommandNaming::renamedDisplayName(command.name, entry->displayName()));
            entry->setWorkingDirectory(command.workingDirectory);
            entry->setCustomIconType(command.customIconType);
        }
}

} // namespace runyard
