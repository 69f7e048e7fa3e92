#pragma once
// The entries of the palette rows' context menus, as data a test can read; the palette turns them into
// a QMenu with its own actions.
#include <QString>
#include <vector>

namespace runyard::palette {

struct PaletteMenuEntry {
    enum class Action { run, edit, duplicate, remove, saveAsCommand, separator };
    QString title; // empty for a separator
    Action action = Action::separator;
    bool destructive = false;

    bool operator==(const PaletteMenuEntry&) const = default;
};

// "Select" while the command's live entry is active, else "Run".
QString actionTitle(bool liveEntryIsActive);

// "Select"/"Run", "Edit...", "Duplicate", a separator, "Delete".
std::vector<PaletteMenuEntry> savedCommandMenu(bool liveEntryIsActive);
// "Run", "Save as Command...", a separator, "Delete from History".
std::vector<PaletteMenuEntry> historyEntryMenu();

} // namespace runyard::palette
