/*
 * Sidebar actions are turned here into calls on the process manager, the application state, the
 * clipboard or the launcher. linkedCommand does the lookup that the icon, edit, duplicate and
 * terminal actions build on. For the context menu, processMenuFacts takes a snapshot from which
 * the menu is built, and performProcessMenuAction later receives the chosen action with its
 * payload. Both must be given the same terminal list, because a terminal travels between them as
 * an index into it.
 */
#include "Runyard/sidebar/ProcessActions.h"

#include <QFileInfo>
#include <QUrl>

#include "Runyard/design/CommandType.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/settings/TerminalAppManager.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/integrations/TerminalLauncher.h"
#include "Runyard/services/UiServices.h"
#include "shared/platform/Paths.h"

namespace runyard::sidebar {

namespace {

using Kind = ProcessStatus::Kind;

// A process still in its pre-command counts as running, so the Space key stops it instead of
// launching it again.
bool isRunning(const ProcessStatus& status) {
    return status.is(Kind::running) || status.is(Kind::runningPreCommand);
}
// A pending restart counts as inactive, so it is launched again and not stopped. A status in
// neither this group nor isRunning is left alone by the toggle.
bool isInactive(const ProcessStatus& status) {
    return status.is(Kind::crashed) || status.is(Kind::restarting) || status.is(Kind::stopped);
}

} // namespace

// The result points into the saved list, so it must not be kept across a change to that list;
// editCommand and duplicateCommand copy the command before they alter the state. Null has two
// causes: the entry has no id, or no saved command carries the id it has.
const CommandConfig* linkedCommand(const AppState& state, const RunningProcess& entry) {
    if (!entry.commandConfigId()) return nullptr;
    for (const auto& command : state.savedCommands())
        if (command.id == *entry.commandConfigId()) return &command;
    return nullptr;
}

std::optional<std::string> effectiveIconType(const AppState& state, const RunningProcess& entry) {
    // A linked command decides even when it has no icon type: the empty value is returned and the
    // entry's own choice is not consulted.
    if (const auto* command = linkedCommand(state, entry)) return command->customIconType;
    return entry.customIconType();
}

void toggleSelectedProcess(AppState& state) {
    const auto& selected = state.selectedProcessId();
    if (!selected) return;
    // The selected id may belong to a separator, in which case no process is found and nothing
    // happens.
    auto entry = state.process(*selected);
    if (!entry) return;
    const auto& status = entry->status();
    if (isRunning(status))
        state.processManager().stop(entry);
    else if (isInactive(status))
        state.processManager().restart(entry);
}

void startGroup(AppState& state, const platform::Uuid& separatorId) {
    // The status is tested for each member just before its restart, so members that are already
    // running are not launched a second time.
    for (const auto& entry : state.processesInGroup(separatorId))
        if (isInactive(entry->status())) state.processManager().restart(entry);
}

void editCommand(AppState& state, const RunningProcess& entry) {
    const auto* command = linkedCommand(state, entry);
    if (!command) return;
    // The copy keeps the setters below from working on a pointer into state that they may change.
    // The command is set before the editor is made visible, so whatever reacts to the visibility
    // finds it in place.
    const CommandConfig copy = *command;
    state.setCommandBeingEdited(copy);
    state.setCommandEditorVisible(true);
}

// The work is done in the order save, verify, insert, open editor, and an early return at either
// check leaves the list without a new entry.
bool duplicateCommand(AppState& state, const RunningProcessPtr& entry) {
    const auto* command = linkedCommand(state, *entry);
    if (!command) return false;
    const CommandConfig source = *command;
    // A copy comes back whether or not it was stored, so the returned value alone proves nothing.
    const CommandConfig copy = state.duplicateCommand(source);
    // The save reports its own failure through the alert; nothing more happens then.
    bool saved = false;
    // Finding the copy's id among the saved commands is the proof that the save went through.
    for (const auto& stored : state.savedCommands())
        if (stored.id == copy.id) saved = true;
    if (!saved) return false;

    // The status is set before the entry is inserted, so the new row appears as stopped from the
    // start. Nothing is launched here.
    auto added = RunningProcess::createFromCommand(copy, std::nullopt, state.settingsStore().outputBufferSize());
    added->setStatus(ProcessStatus::stopped());
    state.insertProcess(added, entry->id());
    state.setCommandBeingEdited(copy);
    state.setCommandEditorVisible(true);
    return true;
}

void saveAsCommand(AppState& state, const RunningProcessPtr& entry) {
    // A new record (fresh id and dates, no name, every other field at its default) for the command.
    CommandConfig command;
    // Only the command text and the directory are carried over; an icon or pre-command of the
    // entry is not.
    command.command = entry->commandText();
    command.workingDirectory = entry->workingDirectory();
    // Copies: the editor opener and the history may change the entry's lists while these run.
    const std::string text = entry->commandText();
    const std::string directory = entry->workingDirectory();
    // Passing the entry's id lets the saved command be tied to this entry instead of producing a
    // second one.
    state.showEditorForAdHocCommand(command, entry->id());
    state.forgetAdHocCommand(text, directory);
}

void copyWorkingDirectory(const RunningProcess& entry) {
    // The tilde is kept: "~/app" reaches the clipboard as "~/app", while revealInFileManager
    // expands it.
    ui::uiServices().clipboard->setText(QString::fromStdString(entry.workingDirectory()));
}

void revealInFileManager(const RunningProcess& entry) {
    // Qt's file functions take "~" as an ordinary name, so the directory test below would fail on
    // an unexpanded path.
    const QString folder = QString::fromStdString(platform::expandTilde(entry.workingDirectory()));
    // A folder that is gone opens nothing (the file manager would show an error of its own).
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    ui::uiServices().launcher->openUrl(QUrl::fromLocalFile(folder));
}

std::vector<TerminalChoice> availableTerminals(const AppState& state) {
    return TerminalAppManager::availableTerminals(state.settingsStore().customTerminal());
}

TerminalChoice preferredTerminal(const AppState& state) {
    // A missing preference falls back to the built-in terminal, so callers have a terminal to use
    // in either case.
    if (auto preferred = state.settingsStore().preferredTerminal()) return *preferred;
    return TerminalChoice::builtIn(SupportedTerminal::terminal);
}

void openInTerminal(const RunningProcess& entry, const TerminalChoice& terminal) {
    // The qualified name picks the launcher's function and not the one of the same name in this
    // namespace.
    runyard::openInTerminal(terminal, QString::fromStdString(entry.workingDirectory()));
}

// The displayed name comes from the entry, while the directory and command text come from the
// linked command if there is one. Edits to a saved command therefore take effect here even if the
// entry was created earlier.
void runInTerminal(const AppState& state, const RunningProcess& entry, const TerminalChoice& terminal) {
    const auto* command = linkedCommand(state, entry);
    const QString name = QString::fromStdString(entry.displayName());
    const QString directory = QString::fromStdString(command ? command->workingDirectory : entry.workingDirectory());
    std::optional<QString> preCommand;
    // A linked command without a pre-command leaves the entry's own in effect; with neither, the
    // value stays empty.
    if (command && command->preCommand)
        preCommand = QString::fromStdString(*command->preCommand);
    else if (entry.preCommand())
        preCommand = QString::fromStdString(*entry.preCommand());
    const QString text = QString::fromStdString(command ? command->command : entry.commandText());
    runyard::runInTerminal(terminal, name, directory, preCommand, text);
}

// The display name is what the menu shows. The raw value becomes the payload, which
// performProcessMenuAction hands to setCustomIcon.
std::vector<IconGroup> commandIconGroups() {
    std::vector<IconGroup> groups;
    for (const auto& group : design::groupedTypes()) {
        IconGroup result;
        result.title = design::title(group.category);
        result.types.reserve(group.types.size());
        for (auto type : group.types)
            result.types.push_back({design::displayName(type), design::rawValue(type)});
        groups.push_back(std::move(result));
    }
    return groups;
}

ProcessMenuFacts processMenuFacts(const AppState& state, const RunningProcess& entry,
                                  const std::vector<TerminalChoice>& terminals) {
    ProcessMenuFacts facts;
    facts.status = entry.status();
    facts.isAdHoc = entry.isAdHoc();
    facts.hasCommandConfigId = entry.commandConfigId().has_value();
    // Kept apart from hasCommandConfigId because an id can remain when no saved command has it.
    // Such an entry can still choose an icon but gets no Edit, Duplicate or Delete.
    facts.linkedCommandExists = linkedCommand(state, entry) != nullptr;
    // The marks compare with the entry's own choice; a stored name of no type counts as none.
    if (const auto& chosen = entry.customIconType(); chosen && design::commandTypeFromRawValue(*chosen))
        facts.chosenIconType = QString::fromStdString(*chosen);
    facts.preferredTerminalName = QString::fromStdString(preferredTerminal(state).displayName());
    // The order must match `terminals`, since the position of a name becomes its menu payload.
    for (const auto& terminal : terminals)
        facts.terminalNames.push_back(QString::fromStdString(terminal.displayName()));
    // The menu uses the groups under this same condition, so the catalogue is not walked for other
    // entries.
    if (facts.hasCommandConfigId && !facts.isAdHoc) facts.iconGroups = commandIconGroups();
    return facts;
}

void performProcessMenuAction(AppState& state, const RunningProcessPtr& entry, ProcessMenuAction action,
                              const QString& payload, const std::vector<TerminalChoice>& terminals) {
    auto terminalAt = [&](const QString& index) -> std::optional<TerminalChoice> {
        bool ok = false;
        const int i = index.toInt(&ok);
        // A failed toInt gives 0, so without the `ok` test an unreadable payload would pick the
        // first terminal. With three terminals, "2" gives the last one, while "3", "-1" and an
        // empty payload give none.
        if (!ok || i < 0 || static_cast<size_t>(i) >= terminals.size()) return std::nullopt;
        return terminals[static_cast<size_t>(i)];
    };
    // There is no default case, so a compiler can warn when a new action is not handled here.
    switch (action) {
    case ProcessMenuAction::stop: state.processManager().stop(entry); break;
    case ProcessMenuAction::forceStop: state.processManager().forceStop(entry); break;
    case ProcessMenuAction::restart: state.processManager().restart(entry); break;
    case ProcessMenuAction::cancelRestart: state.processManager().cancelAutoRestart(entry); break;
    case ProcessMenuAction::editCommand: editCommand(state, *entry); break;
    case ProcessMenuAction::duplicateCommand: duplicateCommand(state, entry); break;
    case ProcessMenuAction::saveAsCommand: saveAsCommand(state, entry); break;
    case ProcessMenuAction::autoDetectIcon: state.setCustomIcon(entry->id(), std::nullopt); break;
    case ProcessMenuAction::chooseIconType: state.setCustomIcon(entry->id(), payload.toStdString()); break;
    // "Category" is also the label that an emptied separator name falls back to in the label
    // field.
    case ProcessMenuAction::addSeparatorAbove: state.addSeparator(entry->id(), "Category", std::nullopt); break;
    case ProcessMenuAction::copyWorkingDirectory: copyWorkingDirectory(*entry); break;
    case ProcessMenuAction::revealInFileManager: revealInFileManager(*entry); break;
    // The preference is read again when the action runs, so a change made since the menu was built
    // applies.
    case ProcessMenuAction::openInPreferredTerminal: openInTerminal(*entry, preferredTerminal(state)); break;
    case ProcessMenuAction::openInTerminal:
        if (auto terminal = terminalAt(payload)) openInTerminal(*entry, *terminal);
        break;
    case ProcessMenuAction::runInPreferredTerminal: runInTerminal(state, *entry, preferredTerminal(state)); break;
    case ProcessMenuAction::runInTerminal:
        if (auto terminal = terminalAt(payload)) runInTerminal(state, *entry, *terminal);
        break;
    case ProcessMenuAction::dismiss: state.processManager().removeProcess(entry); break;
    case ProcessMenuAction::deleteEntry: state.deleteProcess(entry); break;
    }
}

} // namespace runyard::sidebar
