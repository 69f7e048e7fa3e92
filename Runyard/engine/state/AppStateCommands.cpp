// Operations on saved commands: save, keep their sidebar entries in line, icons, delete (with their
// entries), duplicate, last run time, the palette's filter, the editor openers, and the restore of the
// whole catalogue from a file.
#include <QMetaObject>
#include <QString>
#include <algorithm>
#include <cstdio>

#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/state/CommandNaming.h"
#include "Runyard/engine/supervision/ProcessManager.h"

namespace runyard {

namespace {

bool isRunningStatus(const ProcessStatus& status) {
    return status.is(ProcessStatus::Kind::running) || status.is(ProcessStatus::Kind::runningPreCommand);
}

} // namespace

void AppState::saveCommand(const CommandConfig& command, std::optional<CommandFields> edited) {
    CommandConfig copy = command;
    copy.updatedAt = platform::now();
    auto existing = std::find_if(savedCommands().begin(), savedCommands().end(),
                                 [&](const CommandConfig& saved) { return saved.id == copy.id; });
    const bool isEdit = existing != savedCommands().end();
    // The list shows the save at once; the catalogue write follows on the catalogue's worker.
    CommandConfig shown = copy;
    if (isEdit && edited) {
        shown = applyEdit(*existing, copy, *edited);
        shown.updatedAt = copy.updatedAt;
    }
    std::optional<platform::Uuid> linkedEntry;
    std::string unlinkedName;
    const std::optional<CommandConfig> previous = isEdit ? std::optional<CommandConfig>(*existing) : std::nullopt;
    if (isEdit) {
        const auto index = existing - savedCommands().begin();
        modifySavedCommands([&](auto& list) { list[index] = shown; });
        applyCommandToProcesses(shown);
    } else {
        modifySavedCommands([&](auto& list) {
            list.push_back(shown);
            std::stable_sort(list.begin(), list.end(), CatalogueLists::catalogueOrder);
        });
        if (pendingAdHocProcessId()) {
            if (auto entry = process(*pendingAdHocProcessId())) {
                linkedEntry = entry->id();
                unlinkedName = entry->displayName();
                entry->setCommandConfigId(shown.id);
                entry->setIsAdHoc(false);
                entry->setDisplayName(shown.name);
                persistSidebarState();
            }
        }
    }
    setPendingAdHocProcessId(std::nullopt);
    if (!hasCatalogue()) return;

    auto stored = std::make_shared<CommandConfig>(shown);
    catalogueWriter_->write(
        catalogueDatabase_, this,
        [stored, copy, isEdit, edited](db::Connection& connection) {
            if (!isEdit) {
                copy.save(connection);
                *stored = copy;
                return;
            }
            if (edited) {
                // The edited fields go onto the record as it is stored now, whoever changed it last.
                for (const CommandConfig& current : CatalogueDatabase::fetchCommands(connection))
                    if (current.id == copy.id) {
                        *stored = applyEdit(current, copy, *edited);
                        stored->updatedAt = copy.updatedAt;
                        break;
                    }
            }
            stored->update(connection);
        },
        [this, stored, shown, previous, linkedEntry, unlinkedName](const std::optional<std::string>& failure) {
            if (!failure) {
                // The tool's changes to the other fields now show as well.
                auto it = std::find_if(savedCommands().begin(), savedCommands().end(),
                                       [&](const CommandConfig& saved) { return saved.id == stored->id; });
                if (it == savedCommands().end() || *it == *stored) return;
                const auto index = it - savedCommands().begin();
                modifySavedCommands([&](auto& list) { list[index] = *stored; });
                applyCommandToProcesses(*stored);
                return;
            }
            setAlertError(AppError::databaseError(QString::fromStdString(*failure)));
            if (previous) {
                // The edit was not stored: the command shows as it was, unless it changed again since.
                auto it = std::find_if(savedCommands().begin(), savedCommands().end(),
                                       [&](const CommandConfig& saved) { return saved.id == shown.id; });
                if (it == savedCommands().end() || *it != shown) return;
                const auto index = it - savedCommands().begin();
                modifySavedCommands([&](auto& list) { list[index] = *previous; });
                applyCommandToProcesses(*previous);
                return;
            }
            // The new command was never stored: it leaves the list, and a linked run is ad hoc again.
            modifySavedCommands(
                [&](auto& list) { std::erase_if(list, [&](const CommandConfig& c) { return c.id == stored->id; }); });
            // A row made for it that never ran (a duplicate's) leaves too, and the editor opened on it closes.
            const bool hadRow = std::any_of(runningProcesses_.begin(), runningProcesses_.end(), [&](const auto& e) {
                return e->commandConfigId() == stored->id && e->id() != linkedEntry && e->status().is(ProcessStatus::Kind::stopped);
            });
            if (hadRow) {
                modifyRunningProcesses([&](auto& list) {
                    std::erase_if(list, [&](const RunningProcessPtr& e) {
                        return e->commandConfigId() == stored->id && e->id() != linkedEntry &&
                               e->status().is(ProcessStatus::Kind::stopped);
                    });
                });
                persistSidebarState();
            }
            if (commandBeingEdited() && commandBeingEdited()->id == stored->id) {
                setCommandEditorVisible(false);
                setCommandBeingEdited(std::nullopt);
            }
            if (!linkedEntry) return;
            if (auto entry = process(*linkedEntry); entry && entry->commandConfigId() == stored->id) {
                entry->setCommandConfigId(std::nullopt);
                entry->setIsAdHoc(true);
                entry->setDisplayName(unlinkedName);
                persistSidebarState();
            }
        });
}

void AppState::applyCommandToProcesses(const CommandConfig& command) {
    showCommandInEntries(command);
    persistSidebarState();
}

void AppState::showCommandInEntries(const CommandConfig& command) {
    for (const auto& entry : runningProcesses_) {
        if (entry->commandConfigId() != command.id) continue;
        entry->setDisplayName(CommandNaming::renamedDisplayName(command.name, entry->displayName()));
        entry->setWorkingDirectory(command.workingDirectory);
        entry->setCustomIconType(command.customIconType);
    }
}

void AppState::setCustomIcon(const platform::Uuid& entryId, const std::optional<std::string>& iconType) {
    auto entry = process(entryId);
    if (!entry || !entry->commandConfigId()) return;
    for (const auto& command : savedCommands()) {
        if (command.id != *entry->commandConfigId()) continue;
        CommandConfig changed = command;
        changed.customIconType = iconType;
        saveCommand(changed, CommandField::customIconType);
        return;
    }
}

void AppState::deleteCommand(const CommandConfig& command) {
    const platform::Uuid id = command.id; // the caller's record may live in the list itself
    std::vector<CommandConfig> removed;
    for (const auto& saved : savedCommands())
        if (saved.id == id) removed.push_back(saved);
    if (hasCatalogue())
        catalogueWriter_->write(
            catalogueDatabase_, this, [id](db::Connection& connection) { CommandConfig::deleteOne(connection, id); },
            [this, removed](const std::optional<std::string>& failure) {
                if (!failure) return;
                setAlertError(AppError::databaseError(QString::fromStdString(*failure)));
                // The command is still stored, so it shows again (its entries are gone for this session).
                modifySavedCommands([&](auto& list) {
                    for (const auto& entry : removed)
                        if (std::none_of(list.begin(), list.end(), [&](const auto& c) { return c.id == entry.id; }))
                            list.push_back(entry);
                    std::stable_sort(list.begin(), list.end(), CatalogueLists::catalogueOrder);
                });
            });
    modifySavedCommands(
        [&](auto& list) { std::erase_if(list, [&](const CommandConfig& c) { return c.id == id; }); });

    std::vector<RunningProcessPtr> entries;
    for (const auto& entry : runningProcesses_)
        if (entry->commandConfigId() == id) entries.push_back(entry);
    for (const auto& entry : entries) {
        // An entry that is starting, running or counting down is stopped first, so no child of a
        // deleted command runs on where nobody can see or stop it.
        if (entry->status().isActive()) processManager().stop(entry);
        modifyRunningProcesses([&](auto& list) {
            std::erase_if(list, [&](const RunningProcessPtr& e) { return e->id() == entry->id(); });
        });
        modifySidebarItemOrder([&](auto& order) { std::erase(order, entry->id()); });
        outputTextCache_.remove(entry->id());
    }
}

void AppState::deleteProcess(const RunningProcessPtr& entry) {
    RunningProcessPtr keep = entry; // the caller's reference may be the list's own
    // Anything active is stopped first; a countdown is cancelled by the stop.
    if (keep->status().isActive()) processManager().stop(keep);
    if (!isRunningStatus(keep->status())) processManager().removeProcess(keep); // stopped or crashed only
    if (!keep->commandConfigId()) return;
    const auto commandId = *keep->commandConfigId();
    for (const auto& command : savedCommands())
        if (command.id == commandId) {
            const CommandConfig found = command;
            deleteCommand(found);
            return;
        }
}

std::string AppState::duplicateName(const std::string& name) const {
    return lists_.duplicateName(name);
}

CommandConfig AppState::duplicateCommand(const CommandConfig& source) {
    // The whole record, then what makes it a new command of its own.
    CommandConfig copy = source;
    copy.id = platform::Uuid::random();
    copy.name = duplicateName(source.name);
    copy.sortOrder = source.sortOrder + 1;
    copy.createdAt = platform::now();
    copy.updatedAt = copy.createdAt;
    copy.lastRunAt = std::nullopt;
    saveCommand(copy);
    return copy;
}

std::vector<CommandConfig> AppState::filteredCommands(const QString& query) const {
    return lists_.filteredCommands(query);
}

void AppState::showEditorForNewCommand() {
    setCommandBeingEdited(std::nullopt);
    setCommandEditorVisible(true);
}

void AppState::showEditorForAdHocCommand(const CommandConfig& prefilled,
                                         const std::optional<platform::Uuid>& entryId) {
    setPendingAdHocProcessId(entryId);
    setCommandBeingEdited(prefilled);
    setCommandEditorVisible(true);
}

void AppState::restoreDatabase(const std::filesystem::path& file, CatalogueDone done) {
    // The copy and the check of the chosen file run on the catalogue's worker, after the writes before it.
    auto database = catalogueDatabase_;
    auto reopened = std::make_shared<std::shared_ptr<db::DatabaseQueue>>();
    catalogueWriter_->run(
        this,
        [database, file, reopened] {
            database->restoreDatabase(file);
            *reopened = CatalogueDatabase::openDatabase(database->storageLocation());
        },
        [this, database, reopened, done = std::move(done)](const std::optional<std::string>& failure) {
            if (failure) {
                setAlertError(AppError::restoreFailed(QString::fromStdString(*failure)));
                if (done) done(failure);
                return;
            }
            setCatalogueDatabase(std::make_shared<CatalogueDatabase>(database->storageLocation(), *reopened));
            // The runs this session started are no orphans of an earlier one: the reload does not look for any.
            QMetaObject::invokeMethod(
                this, [this] { loadData(false); }, Qt::QueuedConnection);
            if (done) done(std::nullopt);
        });
}

} // namespace runyard
