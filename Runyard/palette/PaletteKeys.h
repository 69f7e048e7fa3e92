#pragma once
// The palette's key table: which keys its search field hands to the palette, and what each does.
// Only the Control key (the command key here) is looked at: Shift+Tab, Alt+Return or Ctrl+Up take
// the routes of the bare keys.
#include <Qt>
#include <vector>

#include "Runyard/design/widgets/RoutedLineEdit.h"

namespace runyard::palette {

enum class PaletteKeyAction { none, arrowUp, arrowDown, execute, escape, edit, deleteRow };

// The action of a key (Qt::Key_Enter counts as Return, Qt::Key_Backtab as Tab).
PaletteKeyAction paletteKeyAction(int key, Qt::KeyboardModifiers modifiers);

// The keys the search field routes to the palette.
std::vector<design::RoutedKey> paletteRoutedKeys();

} // namespace runyard::palette
