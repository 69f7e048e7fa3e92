#pragma once
// The entries of the palette rows' context menus, as data a test can read; the palette builds its QMenu
// from them and acts on the chosen entry's `PaletteMenuAction`.
#include <QString>
#include <vector>

#include "Runyard/design/menus/MenuEntry.h"

namespace runyard::palette {

enum class PaletteMenuAction {
    run = 1, // runs the command, or selects its live entry
    edit,
    duplicate,
    remove,
    saveAsCommand,
};

// "Select" while the command's live entry is active, else "Run".
QString actionTitle(bool liveEntryIsActive);

// "Select"/"Run", "Edit...", "Duplicate", a divider, "Delete".
std::vector<design::MenuEntry> savedCommandMenu(bool liveEntryIsActive);
// "Run", "Save as Command...", a divider, "Delete from History".
std::vector<design::MenuEntry> historyEntryMenu();

} // namespace runyard::palette
