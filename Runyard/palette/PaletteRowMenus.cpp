/*
 * Builds the context menus of saved and history rows as lists of titled entries, each tied to a
 * PaletteMenuAction.
 */
#include "Runyard/palette/PaletteRowMenus.h"

namespace runyard::palette {

using design::MenuEntry;

namespace {

// The action travels as its integer value, so a chosen entry has to be read back as a
// PaletteMenuAction.
MenuEntry entry(QString title, PaletteMenuAction action) {
    return MenuEntry::item(std::move(title), static_cast<int>(action));
}

} // namespace

QString actionTitle(bool liveEntryIsActive) {
    return liveEntryIsActive ? QStringLiteral("Select") : QStringLiteral("Run");
}

std::vector<MenuEntry> savedCommandMenu(bool liveEntryIsActive) {
    using A = PaletteMenuAction;
    // The first title follows the row's label, but its action stays A::run even when it reads
    // "Select".
    return {entry(actionTitle(liveEntryIsActive), A::run), entry(QStringLiteral("Edit..."), A::edit),
            entry(QStringLiteral("Duplicate"), A::duplicate), MenuEntry::divider(),
            entry(QStringLiteral("Delete"), A::remove).asDestructive()};
}

std::vector<MenuEntry> historyEntryMenu() {
    using A = PaletteMenuAction;
    return {entry(QStringLiteral("Run"), A::run), entry(QStringLiteral("Save as Command..."), A::saveAsCommand),
            MenuEntry::divider(), entry(QStringLiteral("Delete from History"), A::remove).asDestructive()};
}

} // namespace runyard::palette
