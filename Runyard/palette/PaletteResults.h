#pragma once
// What the palette lists for a query, read from the application state each time it is asked: the
// run row for the typed text, the matching saved commands (newest first) and the matching history
// entries, and the rules that turn a flat position into one of those rows.
#include <QString>
#include <optional>
#include <vector>

#include "shared/catalogue/AdHocHistoryEntry.h"
#include "shared/catalogue/CommandConfig.h"

namespace runyard {
class AppState;
}

namespace runyard::palette {

struct PaletteRowRef {
    enum class Kind { none, runCommand, savedCommand, historyEntry };
    Kind kind = Kind::none;
    int index = -1; // within its own list (saved commands or history entries)

    bool operator==(const PaletteRowRef&) const = default;
};

struct PaletteResults {
    QString searchText;   // the query as typed
    QString trimmedQuery; // without spaces, tabs and other space separators at either end
    std::vector<CommandConfig> commands;
    std::vector<AdHocHistoryEntry> history;

    bool hasRunCommandRow() const { return !trimmedQuery.isEmpty(); }
    int totalItemCount() const;
    // The row at a flat position: the run row first, then the saved commands, then the history.
    PaletteRowRef resolve(int position) const;
    // The flat position of a row (-1 for none).
    int position(const PaletteRowRef& row) const;
    // "run-command", "saved-<index>", "history-<index>"; empty for no row.
    static QString scrollIdentifier(const PaletteRowRef& row);

    const CommandConfig* command(const PaletteRowRef& row) const;
    const AdHocHistoryEntry* historyEntry(const PaletteRowRef& row) const;
};

// Saved commands by creation time, newest first; equal times keep their order (stable).
void sortNewestFirst(std::vector<CommandConfig>& commands);

// The results for `searchText` over the state's lists now.
PaletteResults computePaletteResults(const AppState& state, const QString& searchText);

// Moving the highlight: up from 0 removes it, up from -1 does nothing; down stops at the last row.
int selectionAfterUp(int selectedIndex);
int selectionAfterDown(int selectedIndex, int totalItemCount);
// After a key deletion: the highlight moves back to the new last row when it fell off the end.
int selectionAfterKeyDelete(int selectedIndex, int totalItemCount);

// The record the editor is given for a history entry saved as a command.
CommandConfig commandFromHistoryEntry(const AdHocHistoryEntry& entry);

} // namespace runyard::palette
