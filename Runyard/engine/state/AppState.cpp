#include "Runyard/engine/state/AppState.h"

#include <algorithm>
#include <set>

#include "Runyard/engine/logging/Log.h"
#include "Runyard/engine/output/ObservableProperty.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/toolruns/RegistryWatcher.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

namespace {

void printFailure(const char* what, const std::exception& error) {
    log::toOutput(log::catalogue(), std::string(what) + error.what());
}

bool sameIds(const std::vector<RunningProcessPtr>& a, const std::vector<RunningProcessPtr>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const RunningProcessPtr& x, const RunningProcessPtr& y) {
                          if (!x || !y) return x == y;
                          return x->id() == y->id();
                      });
}

} // namespace

AppState::AppState(std::shared_ptr<CatalogueDatabase> catalogueDatabase, SettingsStore* settings, QObject* parent)
    : QObject(parent), catalogueDatabase_(std::move(catalogueDatabase)),
      settingsStore_(settings ? settings : &SettingsStore::shared()),
      catalogueWriter_(std::make_unique<CatalogueWriter>()) {
    if (!catalogueDatabase_)
        catalogueDatabase_ = std::make_shared<CatalogueDatabase>(settingsStore_->storageLocation(), nullptr);
}

AppState::~AppState() {
    // The engine goes first: it still reaches the entries while it ends their children.
    processManager_.reset();
    // Then the catalogue writes still queued (the engine's last ones among them) are made.
    catalogueWriter_.reset();
}

bool AppState::hasCatalogue() const {
    return catalogueDatabase_ && catalogueDatabase_->dbQueue();
}

void AppState::waitForCatalogueWrites() {
    catalogueWriter_->waitUntilIdle();
}

void AppState::reportCatalogueFailure(const char* what, const std::string& failure) {
    log::toOutput(log::catalogue(), what + failure);
    setAlertError(AppError::databaseError(QString::fromUtf8(what) + QString::fromStdString(failure)));
}

// --- Lists ---

void AppState::setSavedCommands(std::vector<CommandConfig> value) {
    if (assignIfChanged(savedCommands_, std::move(value))) emit savedCommandsChanged();
}
void AppState::modifySavedCommands(const std::function<void(std::vector<CommandConfig>&)>& change) {
    change(savedCommands_);
    emit savedCommandsChanged();
}

void AppState::setRunningProcesses(std::vector<RunningProcessPtr> value) {
    if (sameIds(runningProcesses_, value)) {
        runningProcesses_ = std::move(value);
        return;
    }
    runningProcesses_ = std::move(value);
    emit runningProcessesChanged();
}
void AppState::modifyRunningProcesses(const std::function<void(std::vector<RunningProcessPtr>&)>& change) {
    change(runningProcesses_);
    emit runningProcessesChanged();
}
RunningProcessPtr AppState::process(const platform::Uuid& id) const {
    for (const auto& entry : runningProcesses_)
        if (entry->id() == id) return entry;
    return nullptr;
}

void AppState::setSidebarSeparators(std::vector<SidebarSeparator> value) {
    if (assignIfChanged(sidebarSeparators_, std::move(value))) emit sidebarSeparatorsChanged();
}
void AppState::modifySidebarSeparators(const std::function<void(std::vector<SidebarSeparator>&)>& change) {
    change(sidebarSeparators_);
    emit sidebarSeparatorsChanged();
}

void AppState::setSidebarItemOrder(std::vector<platform::Uuid> value) {
    if (assignIfChanged(sidebarItemOrder_, std::move(value))) emit sidebarItemOrderChanged();
}
void AppState::modifySidebarItemOrder(const std::function<void(std::vector<platform::Uuid>&)>& change) {
    change(sidebarItemOrder_);
    emit sidebarItemOrderChanged();
}

void AppState::setAdHocHistory(std::vector<AdHocHistoryEntry> value) {
    if (assignIfChanged(adHocHistory_, std::move(value))) emit adHocHistoryChanged();
}
void AppState::modifyAdHocHistory(const std::function<void(std::vector<AdHocHistoryEntry>&)>& change) {
    change(adHocHistory_);
    emit adHocHistoryChanged();
}

void AppState::setRecoveredOrphans(std::vector<std::string> value) {
    if (assignIfChanged(recoveredOrphans_, std::move(value))) emit recoveredOrphansChanged();
}

// --- Plain values ---

void AppState::setEditingSeparatorId(const std::optional<platform::Uuid>& value) {
    if (assignIfChanged(editingSeparatorId_, value)) emit editingSeparatorIdChanged();
}
void AppState::setSelectedProcessId(const std::optional<platform::Uuid>& value) {
    if (assignIfChanged(selectedProcessId_, value)) emit selectedProcessIdChanged();
}
void AppState::setCommandPaletteVisible(bool value) {
    if (assignIfChanged(isCommandPaletteVisible_, value)) emit isCommandPaletteVisibleChanged();
}
void AppState::setCommandEditorVisible(bool value) {
    if (assignIfChanged(isCommandEditorVisible_, value)) emit isCommandEditorVisibleChanged();
}
void AppState::setCommandBeingEdited(const std::optional<CommandConfig>& value) {
    if (assignIfChanged(commandBeingEdited_, value)) emit commandBeingEditedChanged();
}
void AppState::setShowQuitConfirmation(bool value) {
    if (assignIfChanged(showQuitConfirmation_, value)) emit showQuitConfirmationChanged();
}
void AppState::setSearchQuery(const QString& value) {
    if (assignIfChanged(searchQuery_, value)) emit searchQueryChanged();
}
void AppState::setShouldOpenOutputSearch(bool value) {
    if (assignIfChanged(shouldOpenOutputSearch_, value)) emit shouldOpenOutputSearchChanged();
}
void AppState::setShouldFindNext(bool value) {
    if (assignIfChanged(shouldFindNext_, value)) emit shouldFindNextChanged();
}
void AppState::setShouldFindPrevious(bool value) {
    if (assignIfChanged(shouldFindPrevious_, value)) emit shouldFindPreviousChanged();
}
void AppState::setAlertError(const std::optional<AppError>& value) {
    alertError_ = value;
    emit alertErrorChanged();
}
void AppState::setPendingAdHocProcessId(const std::optional<platform::Uuid>& value) {
    if (assignIfChanged(pendingAdHocProcessId_, value)) emit pendingAdHocProcessIdChanged();
}
void AppState::setCatalogueDatabase(std::shared_ptr<CatalogueDatabase> value) {
    if (catalogueDatabase_ == value) return;
    catalogueDatabase_ = std::move(value);
    emit catalogueDatabaseChanged();
}

ProcessManager& AppState::processManager() {
    if (!processManager_) {
        processManager_ = std::make_unique<ProcessManager>(this);
        watchRegistryFor(*processManager_);
        emit processManagerChanged();
    }
    return *processManager_;
}

void AppState::setProcessManager(std::unique_ptr<ProcessManager> manager) {
    processManager_ = std::move(manager);
    if (processManager_) watchRegistryFor(*processManager_);
    emit processManagerChanged();
}

// --- Operations ---

void AppState::appendProcess(const RunningProcessPtr& entry) {
    modifyRunningProcesses([&](auto& list) { list.push_back(entry); });
    modifySidebarItemOrder([&](auto& order) { order.push_back(entry->id()); });
    setSelectedProcessId(entry->id());
    persistSidebarState();
}

void AppState::persistSidebarState() {
    std::vector<SidebarProcess> rows;
    std::set<platform::Uuid> adHocIds;
    for (const auto& entry : runningProcesses_) {
        if (entry->isAdHoc()) {
            adHocIds.insert(entry->id());
            continue;
        }
        rows.push_back(SidebarProcess::fromEntry(entry, 0));
    }
    std::vector<platform::Uuid> order;
    if (!sidebarItemOrder_.empty()) {
        for (const auto& id : sidebarItemOrder_)
            if (!adHocIds.count(id)) order.push_back(id);
    } else {
        for (const auto& row : rows)
            order.push_back(row.id);
        for (const auto& separator : sidebarSeparators_)
            order.push_back(separator.id);
    }
    if (!hasCatalogue()) return;
    // Each write stores the whole layout, so only the newest one still waiting needs to be made.
    const uint64_t generation = ++*sidebarGeneration_;
    catalogueWriter_->write(
        catalogueDatabase_, this,
        [rows = std::move(rows), separators = sidebarSeparators_, order = std::move(order),
         latest = sidebarGeneration_, generation](db::Connection& connection) {
            if (latest->load() != generation) return;
            CatalogueDatabase::saveSidebarItems(connection, rows, separators, order);
        },
        [this](const std::optional<std::string>& failure) {
            if (failure) reportCatalogueFailure("Failed to persist sidebar state: ", *failure);
        });
}

void AppState::updateLastRunTime(const CommandConfig& config) {
    const auto time = platform::now();
    auto it = std::find_if(savedCommands_.begin(), savedCommands_.end(),
                           [&](const CommandConfig& command) { return command.id == config.id; });
    if (it != savedCommands_.end()) {
        const auto index = it - savedCommands_.begin();
        modifySavedCommands([&](auto& list) { list[index].lastRunAt = time; });
    }
    if (!hasCatalogue()) return;
    catalogueWriter_->write(
        catalogueDatabase_, this,
        [time, id = config.id](db::Connection& connection) { CatalogueDatabase::updateLastRunAt(connection, time, id); },
        [this](const std::optional<std::string>& failure) {
            if (failure) reportCatalogueFailure("Failed to update last run time: ", *failure);
        });
}

void AppState::recordAdHocHistory(const std::string& command, const std::string& workingDirectory) {
    if (!hasCatalogue()) {
        printFailure("Failed to record ad-hoc history: ", CatalogueDatabaseError(CatalogueDatabaseError::Kind::notInitialized));
        return;
    }
    // The run shows in the list at once; the stored entry takes its place once it is written.
    const auto newestFirst = [](const AdHocHistoryEntry& a, const AdHocHistoryEntry& b) { return a.lastRunAt > b.lastRunAt; };
    std::optional<AdHocHistoryEntry> previous;
    AdHocHistoryEntry shown{platform::Uuid::random(), command, workingDirectory, platform::now(), platform::now()};
    modifyAdHocHistory([&](auto& list) {
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) {
            return e.command == command && e.workingDirectory == workingDirectory;
        });
        if (it != list.end()) {
            previous = *it;
            it->lastRunAt = shown.lastRunAt;
            shown = *it;
        } else {
            list.insert(list.begin(), shown);
        }
        std::stable_sort(list.begin(), list.end(), newestFirst);
    });
    auto recorded = std::make_shared<AdHocHistoryEntry>();
    catalogueWriter_->write(
        catalogueDatabase_, this,
        [recorded, command, workingDirectory, shownId = shown.id](db::Connection& connection) {
            const bool existed = connection
                                     .scalarText("SELECT id FROM adhoc_history WHERE command = ? AND working_directory = ? LIMIT 1",
                                                 command, workingDirectory)
                                     .has_value();
            *recorded = AdHocHistoryEntry::recordRun(connection, command, workingDirectory);
            if (!existed && recorded->id != shownId) {
                // A new row keeps the id the list already shows, so deleting that entry deletes the row.
                connection.run("UPDATE adhoc_history SET id = ? WHERE id = ?", shownId.toString(), recorded->id.toString());
                recorded->id = shownId;
            }
        },
        [this, recorded, shown, previous, newestFirst](const std::optional<std::string>& failure) {
            // The entry shown for this run, unless it was deleted or forgotten meanwhile.
            auto shownEntry = [&](auto& list) {
                return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == shown.id; });
            };
            if (failure) {
                reportCatalogueFailure("Failed to record ad-hoc history: ", *failure);
                modifyAdHocHistory([&](auto& list) {
                    auto it = shownEntry(list);
                    if (it == list.end()) return;
                    if (previous)
                        *it = *previous;
                    else
                        list.erase(it);
                    std::stable_sort(list.begin(), list.end(), newestFirst);
                });
                return;
            }
            // The stored entry takes the place of the one shown for the same command and folder, unless that
            // was deleted or forgotten meanwhile; a later run shown since keeps its time.
            modifyAdHocHistory([&](auto& list) {
                auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) {
                    return e.command == recorded->command && e.workingDirectory == recorded->workingDirectory;
                });
                if (it == list.end()) return;
                const auto latest = std::max(it->lastRunAt, recorded->lastRunAt);
                *it = *recorded;
                it->lastRunAt = latest;
                std::stable_sort(list.begin(), list.end(), newestFirst);
            });
            catalogueWriter_->write(
                catalogueDatabase_, this,
                [](db::Connection& connection) { AdHocHistoryEntry::trim(connection, AdHocHistoryEntry::historyLimit); },
                [this](const std::optional<std::string>& trimFailure) {
                    if (trimFailure) {
                        reportCatalogueFailure("Failed to record ad-hoc history: ", *trimFailure);
                        return;
                    }
                    if (static_cast<int64_t>(adHocHistory_.size()) > AdHocHistoryEntry::historyLimit) {
                        auto trimmed = adHocHistory_;
                        trimmed.resize(static_cast<size_t>(AdHocHistoryEntry::historyLimit));
                        setAdHocHistory(std::move(trimmed));
                    }
                });
        });
}

std::string AppState::uniqueDisplayName(const CommandConfig& config) const {
    std::set<std::string> names;
    for (const auto& entry : runningProcesses_)
        names.insert(entry->displayName());
    if (!names.count(config.name)) return config.name;
    for (int n = 2;; ++n) {
        std::string candidate = config.name + " (" + std::to_string(n) + ")";
        if (!names.count(candidate)) return candidate;
    }
}

void AppState::recordRecoveredOrphans(const std::vector<RuntimeInstance>& instances) {
    if (instances.empty()) return;
    std::vector<std::string> names;
    std::string joined;
    for (const auto& instance : instances) {
        names.push_back(instance.displayName);
        if (!joined.empty()) joined += ", ";
        joined += instance.displayName;
    }
    setRecoveredOrphans(std::move(names));
    log::toOutput(log::registry(), "⚠️ Runtime registry: " + std::to_string(instances.size()) +
                                       " orphaned app process(es) survived a prior session and are still running: " +
                                       joined);
}

uint64_t AppState::totalMemoryUsage() const {
    uint64_t total = 0;
    for (const auto& entry : runningProcesses_)
        if (entry->status().isActive()) total += entry->memoryUsageBytes();
    return total;
}

QString AppState::quitConfirmationMessage() {
    const auto names = processManager().runningAppProcessNames();
    QString joined;
    for (const auto& name : names) {
        if (!joined.isEmpty()) joined += QStringLiteral(", ");
        joined += QString::fromStdString(name);
    }
    return QString::number(names.size()) + QStringLiteral(" command(s) are still running: ") + joined +
           QStringLiteral(". Quitting will terminate these processes.");
}

} // namespace runyard
