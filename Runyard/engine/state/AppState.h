#pragma once
// The app's one observable state object: saved commands, live entries, the sidebar layout, the ad-hoc
// history, selection, overlay and request flags, and the error the main window shows. It owns the
// catalogue handle, the output text cache and the process manager (created on first use), and hands
// each job to a part it owns: the stored lists to its CatalogueLists, the ad-hoc history to its
// RunHistory, reading the previous session back to its SessionRestore, the windows' requests to its
// WindowRequests; their values and signals are the state's own. What remains here is what ties them
// to the live entries and to the catalogue's writes. Main thread only. Assigning a value equal to the
// current one is silent; changing a list in place always signals.
#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <exception>
#include <functional>
#include <future>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Runyard/engine/state/AppError.h"
#include "Runyard/engine/state/CatalogueLists.h"
#include "Runyard/engine/state/CatalogueWriter.h"
#include "Runyard/engine/state/CommandEdit.h"
#include "shared/catalogue/CatalogueDatabase.h"
#include "Runyard/engine/output/OutputTextCache.h"
#include "Runyard/engine/supervision/ProcessManagerHost.h"
#include "Runyard/engine/supervision/RunningProcess.h"
#include "Runyard/engine/state/RunHistory.h"
#include "Runyard/engine/state/SessionRestore.h"
#include "Runyard/engine/state/SidebarItems.h"
#include "Runyard/engine/state/WindowRequests.h"
#include "shared/catalogue/AdHocHistoryEntry.h"
#include "shared/catalogue/CommandConfig.h"
#include "shared/catalogue/SidebarRecords.h"
#include "shared/platform/Uuid.h"

namespace runyard {

class ProcessManager;
class SettingsStore;
struct RuntimeInstance;

class AppState final : public QObject, public ProcessManagerHost {
    Q_OBJECT

  public:
    // `catalogueDatabase` is the opened catalogue (one whose queue is null when opening failed);
    // `settings` defaults to the process-wide settings store.
    explicit AppState(std::shared_ptr<CatalogueDatabase> catalogueDatabase, SettingsStore* settings = nullptr,
                      QObject* parent = nullptr);
    ~AppState() override;

    // --- Stored properties ---
    const std::vector<CommandConfig>& savedCommands() const override { return lists_.savedCommands(); }
    void setSavedCommands(std::vector<CommandConfig> value) { lists_.setSavedCommands(std::move(value)); }
    void modifySavedCommands(const std::function<void(std::vector<CommandConfig>&)>& change) {
        lists_.modifySavedCommands(change);
    }

    // Entries compare by identifier: a list with the same ids in the same order is no change.
    const std::vector<RunningProcessPtr>& runningProcesses() const override { return runningProcesses_; }
    void setRunningProcesses(std::vector<RunningProcessPtr> value) override;
    void modifyRunningProcesses(const std::function<void(std::vector<RunningProcessPtr>&)>& change) override;
    // The first entry with this id, or null.
    RunningProcessPtr process(const platform::Uuid& id) const override;

    const std::vector<SidebarSeparator>& sidebarSeparators() const { return lists_.sidebarSeparators(); }
    void setSidebarSeparators(std::vector<SidebarSeparator> value) { lists_.setSidebarSeparators(std::move(value)); }
    void modifySidebarSeparators(const std::function<void(std::vector<SidebarSeparator>&)>& change) {
        lists_.modifySidebarSeparators(change);
    }

    const std::vector<platform::Uuid>& sidebarItemOrder() const { return lists_.sidebarItemOrder(); }
    void setSidebarItemOrder(std::vector<platform::Uuid> value) { lists_.setSidebarItemOrder(std::move(value)); }
    void modifySidebarItemOrder(const std::function<void(std::vector<platform::Uuid>&)>& change) override {
        lists_.modifySidebarItemOrder(change);
    }

    const std::vector<AdHocHistoryEntry>& adHocHistory() const { return history_.entries(); }
    void setAdHocHistory(std::vector<AdHocHistoryEntry> value) { history_.setEntries(std::move(value)); }

    const std::vector<std::string>& recoveredOrphans() const { return recoveredOrphans_; }
    void setRecoveredOrphans(std::vector<std::string> value);

    const std::optional<platform::Uuid>& editingSeparatorId() const { return requests_.editingSeparatorId(); }
    void setEditingSeparatorId(const std::optional<platform::Uuid>& value) { requests_.setEditingSeparatorId(value); }
    const std::optional<platform::Uuid>& selectedProcessId() const override { return selectedProcessId_; }
    void setSelectedProcessId(const std::optional<platform::Uuid>& value) override;

    // The windows' requests and overlays (WindowRequests), as the state's own properties.
    bool isCommandPaletteVisible() const { return requests_.isCommandPaletteVisible(); }
    void setCommandPaletteVisible(bool value) { requests_.setCommandPaletteVisible(value); }
    bool isCommandEditorVisible() const { return requests_.isCommandEditorVisible(); }
    void setCommandEditorVisible(bool value) { requests_.setCommandEditorVisible(value); }
    const std::optional<CommandConfig>& commandBeingEdited() const { return requests_.commandBeingEdited(); }
    void setCommandBeingEdited(const std::optional<CommandConfig>& value) { requests_.setCommandBeingEdited(value); }
    bool showQuitConfirmation() const { return requests_.showQuitConfirmation(); }
    void setShowQuitConfirmation(bool value) { requests_.setShowQuitConfirmation(value); }
    const QString& searchQuery() const { return requests_.searchQuery(); }
    void setSearchQuery(const QString& value) { requests_.setSearchQuery(value); }

    // Requests for the process detail view, which acts on them and sets them back to false.
    bool shouldOpenOutputSearch() const { return requests_.shouldOpenOutputSearch(); }
    void setShouldOpenOutputSearch(bool value) { requests_.setShouldOpenOutputSearch(value); }
    bool shouldFindNext() const { return requests_.shouldFindNext(); }
    void setShouldFindNext(bool value) { requests_.setShouldFindNext(value); }
    bool shouldFindPrevious() const { return requests_.shouldFindPrevious(); }
    void setShouldFindPrevious(bool value) { requests_.setShouldFindPrevious(value); }

    // Every assignment signals, also of the same error.
    const std::optional<AppError>& alertError() const { return alertError_; }
    void setAlertError(const std::optional<AppError>& value);

    const std::optional<platform::Uuid>& pendingAdHocProcessId() const { return requests_.pendingAdHocProcessId(); }
    void setPendingAdHocProcessId(const std::optional<platform::Uuid>& value) {
        requests_.setPendingAdHocProcessId(value);
    }

    OutputTextCache& outputTextCache() override { return outputTextCache_; }
    // Replaced only after a successful restore; compared by identity.
    const std::shared_ptr<CatalogueDatabase>& catalogueDatabase() const { return catalogueDatabase_; }
    void setCatalogueDatabase(std::shared_ptr<CatalogueDatabase> value);
    SettingsStore& settingsStore() const override { return *settingsStore_; }

    // Catalogue writes run off the main thread, in order; the lists change at once and a failed write
    // is shown as the main window's error. Waits (main thread) until every write asked for so far has
    // run and its outcome is applied: for tests and for benchmarks.
    void waitForCatalogueWrites();
    CatalogueWriter& catalogueWriter() { return *catalogueWriter_; }

    // The process engine; the first call creates it. Every later call returns the same instance.
    ProcessManager& processManager();
    // Installs an engine made elsewhere (for instance with stores of its own); the state owns it.
    void setProcessManager(std::unique_ptr<ProcessManager> manager);

    // --- Operations the engine calls ---
    // Appends the entry and its id, selects it, then stores the sidebar.
    void appendProcess(const RunningProcessPtr& entry) override;
    // Rewrites the stored sidebar from the entries of saved commands, the separators and the order.
    void persistSidebarState() override;
    // The saved command ran now: in the catalogue and in savedCommands.
    void updateLastRunTime(const CommandConfig& config) override;
    // Records an ad-hoc run in the catalogue's history and in adHocHistory (at most 100 entries).
    void recordAdHocHistory(const std::string& command, const std::string& workingDirectory) override;
    // The command's name, or the name with " (N)" for the smallest N from 2 that no entry uses.
    std::string uniqueDisplayName(const CommandConfig& config) const override;
    // Runs an earlier session of the app started that are still alive.
    void recordRecoveredOrphans(const std::vector<RuntimeInstance>& instances) override;

    // --- Derived values ---
    // Resident memory of the active entries.
    uint64_t totalMemoryUsage() const;
    QString quitConfirmationMessage();

    // --- Start-up, session restore and external changes (AppStateLoading.cpp) ---
    // The state the application runs on: the catalogue of the settings' storage location opened, the
    // tool's change notification observed, and the start-up load queued on the main thread.
    static std::unique_ptr<AppState> createForApplication(SettingsStore* settings = nullptr);
    // Observes the tool's catalogue changes (once per process) and reloads on each.
    void startObservingExternalChanges();
    // Saved commands, ad-hoc history and the previous session's sidebar, then the check for orphans.
    // Failures are printed and end the load.
    void loadData();
    // Reads the saved commands again and brings their live entries' names, directories and icons in line.
    void refreshCommandsAfterExternalChange();

    // --- Sidebar order, selection and summaries (AppStateSidebar.cpp) ---
    std::vector<ProcessSidebarItem> sidebarItems() const;
    RunningProcessPtr selectedProcess() const;
    // "<n> proc" and the memory of the active entries; none when nothing is active.
    std::optional<QString> statusSummary() const;
    SidebarLayout::MenuBarSummary menuBarSummary() const;

    // --- Sidebar layout (AppStateLayout.cpp) ---
    void insertProcess(const RunningProcessPtr& entry, const platform::Uuid& after);
    void moveSidebarItem(const platform::Uuid& moved, const platform::Uuid& target);
    void addSeparator(const platform::Uuid& before, const std::string& label, const std::optional<std::string>& icon);
    void renameSeparator(const platform::Uuid& id, const std::string& label);
    void setSeparatorIcon(const platform::Uuid& id, const std::optional<std::string>& icon);
    void deleteSeparator(const platform::Uuid& id);
    std::optional<SidebarSeparator> separator(const platform::Uuid& id) const;
    void beginEditingSeparator(const platform::Uuid& id);
    std::vector<RunningProcessPtr> processesInGroup(const platform::Uuid& id) const;
    void stopGroup(const platform::Uuid& id);
    void stopAll();
    void restartAll();

    // --- Saved commands (AppStateCommands.cpp) ---
    // With `edited`, an edit of a stored command: only those fields are written over the record as
    // the catalogue holds it when the write runs, so changes the tool made to other fields stay.
    void saveCommand(const CommandConfig& command, std::optional<CommandFields> edited = std::nullopt);
    void applyCommandToProcesses(const CommandConfig& command);
    void setCustomIcon(const platform::Uuid& entryId, const std::optional<std::string>& iconType);
    void deleteCommand(const CommandConfig& command);
    void deleteProcess(const RunningProcessPtr& entry);
    CommandConfig duplicateCommand(const CommandConfig& source);
    std::string duplicateName(const std::string& name) const;
    std::vector<CommandConfig> filteredCommands(const QString& query) const;
    void showEditorForNewCommand();
    void showEditorForAdHocCommand(const CommandConfig& prefilled, const std::optional<platform::Uuid>& entryId);
    // Replaces the catalogue with the file's (keeping a backup) and reloads, on the catalogue's worker.
    // A failure is shown as the main window's error ("Restore Failed: ...") and handed to `done` too.
    using CatalogueDone = std::function<void(const std::optional<std::string>& failure)>;
    void restoreDatabase(const std::filesystem::path& file, CatalogueDone done = {});

    // --- Ad-hoc history (its RunHistory) ---
    void deleteAdHocHistoryEntry(const AdHocHistoryEntry& entry) { history_.deleteEntry(entry); }
    void forgetAdHocCommand(const std::string& command, const std::string& workingDirectory) {
        history_.forget(command, workingDirectory);
    }
    void clearAdHocHistory() { history_.clear(); }
    std::vector<AdHocHistoryEntry> filteredAdHocHistory(const QString& query) const { return history_.filtered(query); }

  signals:
    void savedCommandsChanged();
    void runningProcessesChanged();
    void sidebarSeparatorsChanged();
    void sidebarItemOrderChanged();
    void adHocHistoryChanged();
    void recoveredOrphansChanged();
    void editingSeparatorIdChanged();
    void selectedProcessIdChanged();
    void isCommandPaletteVisibleChanged();
    void isCommandEditorVisibleChanged();
    void commandBeingEditedChanged();
    void showQuitConfirmationChanged();
    void searchQueryChanged();
    void shouldOpenOutputSearchChanged();
    void shouldFindNextChanged();
    void shouldFindPreviousChanged();
    void alertErrorChanged();
    void pendingAdHocProcessIdChanged();
    void catalogueDatabaseChanged();
    void processManagerChanged();

  private:
    // The load; a reload after a restore of the catalogue does not look for orphans.
    void loadData(bool lookForOrphans);
    // The catalogue's saved commands replace the list; live entries follow their names and folders.
    void applyFreshCommands(const std::vector<CommandConfig>& fresh);
    // The live entries of `command` take its name (keeping their copy number), folder and icon.
    void showCommandInEntries(const CommandConfig& command);
    // Reads the saved commands on the catalogue's worker (in turn with the writes) and applies them.
    void reloadCommandsFromCatalogue();
    // Prints "<what><failure>" and shows it as the main window's error. A full disk fails every such
    // write until space returns: it is shown once, and again only after a write got through since.
    void reportCatalogueFailure(const char* what, const std::string& failure);
    // Whether catalogue work can be queued at all (a catalogue is open).
    bool hasCatalogue() const;
    // Recreates the stored sidebar as stopped entries.
    void restoreSidebar(SidebarContents contents, const std::vector<SidebarOrderEntry>& order);

    CatalogueLists lists_;
    std::vector<RunningProcessPtr> runningProcesses_;
    std::vector<std::string> recoveredOrphans_;
    std::optional<platform::Uuid> selectedProcessId_;
    std::optional<AppError> alertError_;
    // The catalogue's stored writes when a full disk was last shown (none: not shown yet).
    std::optional<int64_t> fullDiskShownAt_;
    WindowRequests requests_;
    OutputTextCache outputTextCache_;
    std::shared_ptr<CatalogueDatabase> catalogueDatabase_;
    SettingsStore* settingsStore_;
    std::unique_ptr<ProcessManager> processManager_;
    std::unique_ptr<CatalogueWriter> catalogueWriter_;
    RunHistory history_;
    // The newest sidebar layout asked to be stored; an older one still queued is skipped.
    std::shared_ptr<std::atomic<uint64_t>> sidebarGeneration_ = std::make_shared<std::atomic<uint64_t>>(0);
    // The start-up load's reads, begun on a thread of their own while the windows are built.
    SessionRestore sessionRestore_;
    // The output store and the runtime registry that the process manager uses, opened beside that read.
    std::future<void> sharedStoresOpening_;
};

} // namespace runyard
