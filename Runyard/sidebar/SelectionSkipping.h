#pragma once
// Keeping the selection off separators: when a separator becomes selected, the nearest process row takes
// the selection, searched first in the direction the selection came from. Rows are taken in on-screen
// order, so arrow keys never jump past the rows that stand next on screen.
#include <optional>
#include <vector>

#include "shared/platform/Uuid.h"

namespace runyard::sidebar {

struct SelectableRow {
    platform::Uuid id;
    bool isSeparator = false;
};

// The id to select instead of `newValue`, or none when the selection stays: `newValue` is none, names no
// row or a process row, or no process row exists. The search goes upward first when `oldValue` stands at
// or below the new row, downward first otherwise (no old value, or one that names no row).
std::optional<platform::Uuid> skipSeparatorSelection(const std::vector<SelectableRow>& rows,
                                                     const std::optional<platform::Uuid>& oldValue,
                                                     const std::optional<platform::Uuid>& newValue);

} // namespace runyard::sidebar
