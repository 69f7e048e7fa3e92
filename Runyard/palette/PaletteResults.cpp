/*
 * Collects what a query matches and converts between flat positions and rows. Both directions
 * count the run row first, then saved commands, then history, and the list model numbers its rows
 * the same way, so a change of order must reach all three. The selection helpers hold no state:
 * they take the current highlight and return the new one for the caller to store.
 */
#include "Runyard/palette/PaletteResults.h"

#include <algorithm>

#include "Runyard/design/HorizontalSpace.h"
#include "Runyard/engine/state/AppState.h"

namespace runyard::palette {

int PaletteResults::totalItemCount() const {
    return (hasRunCommandRow() ? 1 : 0) + int(commands.size()) + int(history.size());
}

// With a run row, three commands and two history entries, position 4 gives s = 3, past the
// commands, then h = 0, the first history entry. Position 6 gives h = 2 and so no row.
PaletteRowRef PaletteResults::resolve(int position) const {
    if (position < 0) return {};
    if (hasRunCommandRow() && position == 0) return {PaletteRowRef::Kind::runCommand, 0};
    const int s = hasRunCommandRow() ? position - 1 : position;
    if (s >= 0 && s < int(commands.size())) return {PaletteRowRef::Kind::savedCommand, s};
    const int h = s - int(commands.size());
    if (h >= 0 && h < int(history.size())) return {PaletteRowRef::Kind::historyEntry, h};
    return {};
}

// The inverse of resolve(): in the same example history entry 0 returns 1 + 3 + 0 = 4. An index
// outside its list gives -1.
int PaletteResults::position(const PaletteRowRef& row) const {
    const int runRows = hasRunCommandRow() ? 1 : 0;
    switch (row.kind) {
    case PaletteRowRef::Kind::runCommand: return hasRunCommandRow() ? 0 : -1;
    case PaletteRowRef::Kind::savedCommand:
        return row.index >= 0 && row.index < int(commands.size()) ? runRows + row.index : -1;
    case PaletteRowRef::Kind::historyEntry:
        return row.index >= 0 && row.index < int(history.size()) ? runRows + int(commands.size()) + row.index
                                                                 : -1;
    case PaletteRowRef::Kind::none: break;
    }
    return -1;
}

QString PaletteResults::scrollIdentifier(const PaletteRowRef& row) {
    switch (row.kind) {
    case PaletteRowRef::Kind::runCommand: return QStringLiteral("run-command");
    case PaletteRowRef::Kind::savedCommand: return QStringLiteral("saved-%1").arg(row.index);
    case PaletteRowRef::Kind::historyEntry: return QStringLiteral("history-%1").arg(row.index);
    case PaletteRowRef::Kind::none: break;
    }
    return {};
}

// The pointer leads into this object's vector, so it lasts only until the results are replaced or
// changed.
const CommandConfig* PaletteResults::command(const PaletteRowRef& row) const {
    if (row.kind != PaletteRowRef::Kind::savedCommand || row.index < 0 || row.index >= int(commands.size()))
        return nullptr;
    return &commands[size_t(row.index)];
}

const AdHocHistoryEntry* PaletteResults::historyEntry(const PaletteRowRef& row) const {
    if (row.kind != PaletteRowRef::Kind::historyEntry || row.index < 0 || row.index >= int(history.size()))
        return nullptr;
    return &history[size_t(row.index)];
}

void sortNewestFirst(std::vector<CommandConfig>& commands) {
    std::stable_sort(commands.begin(), commands.end(),
                     [](const CommandConfig& a, const CommandConfig& b) { return a.createdAt > b.createdAt; });
}

PaletteResults computePaletteResults(const AppState& state, const QString& searchText) {
    PaletteResults results;
    results.searchText = searchText;
    results.trimmedQuery = design::trimHorizontalSpace(searchText);
    // Both filters get the text as typed; the trimmed form serves the run row. Only the commands
    // are sorted here, while history keeps the order the state returns.
    results.commands = state.filteredCommands(searchText);
    sortNewestFirst(results.commands);
    results.history = state.filteredAdHocHistory(searchText);
    return results;
}

int selectionAfterUp(int selectedIndex) { return selectedIndex >= 0 ? selectedIndex - 1 : selectedIndex; }

// From -1 this enters the list at 0; in an empty list -1 < -1 fails and the highlight stays
// absent.
int selectionAfterDown(int selectedIndex, int totalItemCount) {
    return selectedIndex < totalItemCount - 1 ? selectedIndex + 1 : selectedIndex;
}

// Takes the count after the deletion: index 2 with 2 rows left becomes 1, and index 0 with none
// left becomes -1.
int selectionAfterKeyDelete(int selectedIndex, int totalItemCount) {
    return selectedIndex >= totalItemCount ? totalItemCount - 1 : selectedIndex;
}

CommandConfig commandFromHistoryEntry(const AdHocHistoryEntry& entry) {
    // A new record (fresh id and dates, no name, every other field at its default) for the command.
    CommandConfig command;
    command.command = entry.command;
    command.workingDirectory = entry.workingDirectory;
    return command;
}

} // namespace runyard::palette
