#pragma once
// The separator row's context menu and the symbols a separator can carry.
#include <QString>
#include <vector>

#include "Runyard/design/menus/MenuEntry.h"

namespace runyard::sidebar {

enum class SeparatorMenuAction {
    editLabel = 1,
    removeIcon,
    setIcon, // payload: the symbol name
    deleteSeparator,
};

struct SeparatorIconChoice {
    const char* symbol;
    const char* label;
};
// The 16 symbols offered, in menu order.
const std::vector<SeparatorIconChoice>& separatorIconChoices();

std::vector<design::MenuEntry> separatorMenuEntries();

} // namespace runyard::sidebar
