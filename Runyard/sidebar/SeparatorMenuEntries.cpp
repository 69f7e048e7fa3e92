/*
 * Builds a separator row's context menu as plain entries tagged with action numbers. The view
 * turns them into a real menu and switches on the number of the chosen one. The icon choices feed
 * the submenu, so a symbol added to that table appears in the menu without further work.
 */
#include "Runyard/sidebar/SeparatorMenuEntries.h"

namespace runyard::sidebar {

using design::MenuEntry;
using design::MenuIcon;

const std::vector<SeparatorIconChoice>& separatorIconChoices() {
    // Built once, on the first call, so the returned reference stays good for the rest of the run.
    static const std::vector<SeparatorIconChoice> choices = {
        {"folder", "Folder"},     {"pencil", "Pencil"},
        {"terminal", "Terminal"}, {"server.rack", "Server"},
        {"network", "Network"},   {"globe", "Globe"},
        {"doc.text", "Document"}, {"hammer", "Build"},
        {"wrench.and.screwdriver", "Tools"}, {"gearshape", "Settings"},
        {"play", "Play"},         {"clock", "Clock"},
        {"bolt", "Bolt"},         {"leaf", "Leaf"},
        {"star", "Star"},         {"mic", "Microphone"},
    };
    return choices;
}

std::vector<MenuEntry> separatorMenuEntries() {
    std::vector<MenuEntry> icons;
    icons.push_back(MenuEntry::item("None", static_cast<int>(SeparatorMenuAction::removeIcon)));
    icons.push_back(MenuEntry::divider());
    // One action number serves all the symbols; the payload tells which was picked.
    for (const auto& choice : separatorIconChoices())
        icons.push_back(MenuEntry::item(choice.label, static_cast<int>(SeparatorMenuAction::setIcon), choice.symbol)
                            .withIcon(MenuIcon::glyph(choice.symbol)));

    std::vector<MenuEntry> entries;
    entries.push_back(MenuEntry::item("Edit Label", static_cast<int>(SeparatorMenuAction::editLabel)));
    // The submenu takes over the icon entries, so `icons` must not be read after this line.
    entries.push_back(MenuEntry::submenu("Change Icon", std::move(icons)));
    entries.push_back(MenuEntry::divider());
    entries.push_back(
        MenuEntry::item("Delete Separator", static_cast<int>(SeparatorMenuAction::deleteSeparator)).asDestructive());
    return entries;
}

} // namespace runyard::sidebar
