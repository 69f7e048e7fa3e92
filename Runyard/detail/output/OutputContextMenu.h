#pragma once
// The entries of the output view's context menu, as data: the view builds its QMenu from them and
// tests read them. Each entry's `action` is an `OutputMenuAction`.
#include <QString>
#include <vector>

#include "Runyard/design/menus/MenuEntry.h"

namespace runyard {

enum class OutputMenuAction { copy = 1, copyAll, clear };

// The shortcut texts are shown only; the keys are handled by the view and the pane.
inline std::vector<design::MenuEntry> outputMenuEntries(bool hasSelection) {
    using design::MenuEntry;
    auto copy = MenuEntry::item(QStringLiteral("Copy"), int(OutputMenuAction::copy))
                    .withShortcut(QStringLiteral("Ctrl+C"));
    copy.enabled = hasSelection;
    return {
        std::move(copy),
        MenuEntry::item(QStringLiteral("Copy All Output"), int(OutputMenuAction::copyAll))
            .withShortcut(QStringLiteral("Ctrl+Shift+C")),
        MenuEntry::divider(),
        MenuEntry::item(QStringLiteral("Clear"), int(OutputMenuAction::clear)),
    };
}

} // namespace runyard
