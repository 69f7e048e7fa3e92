/*
 * A process row's context menu is assembled here as a flat list, from the given facts alone and
 * without touching the application state. An entry that performs something carries its action's
 * number and, for icons and terminals, a payload saying which one was meant. The status decides
 * the first and last sections, while the link to a saved command and the ad-hoc flag decide what
 * can be edited, saved or deleted. Entries are appended in menu order.
 */
#include "Runyard/sidebar/ProcessMenuEntries.h"

namespace runyard::sidebar {

using design::MenuEntry;
using design::MenuIcon;

namespace {

using Kind = ProcessStatus::Kind;

// The numbers start at 1, so 0 never stands for an action.
int id(ProcessMenuAction action) {
    return static_cast<int>(action);
}

// The payload is the position in `names`: the second name gets "1". Sorting or filtering the names
// here would make a choice reach the wrong terminal.
std::vector<MenuEntry> terminalEntries(const std::vector<QString>& names, ProcessMenuAction action) {
    std::vector<MenuEntry> entries;
    entries.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        entries.push_back(MenuEntry::item(names[i], id(action), QString::number(i)));
    return entries;
}

} // namespace

// The mark sits on Auto-Detect when no type is chosen, otherwise on the type whose raw value
// matches. A chosen type found in no group leaves everything unmarked.
std::vector<MenuEntry> chooseIconEntries(const std::optional<QString>& chosenIconType,
                                         const std::vector<IconGroup>& groups) {
    std::vector<MenuEntry> entries;
    auto autoDetect = MenuEntry::item("Auto-Detect", id(ProcessMenuAction::autoDetectIcon))
                          .withIcon(MenuIcon::glyph(chosenIconType ? "sparkles" : "checkmark"));
    autoDetect.marked = !chosenIconType;
    entries.push_back(std::move(autoDetect));
    entries.push_back(MenuEntry::divider());
    for (const auto& group : groups) {
        std::vector<MenuEntry> types;
        types.reserve(group.types.size());
        for (const auto& type : group.types) {
            // The first test guards the dereference when no type is chosen. Raw values are
            // compared, not the names shown.
            const bool chosen = chosenIconType && *chosenIconType == type.rawValue;
            // The checkmark takes the place of the type's own icon, so the chosen type is shown
            // without it.
            auto entry = MenuEntry::item(type.displayName, id(ProcessMenuAction::chooseIconType), type.rawValue)
                             .withIcon(chosen ? MenuIcon::glyph("checkmark") : MenuIcon::commandType(type.rawValue));
            entry.marked = chosen;
            types.push_back(std::move(entry));
        }
        entries.push_back(MenuEntry::submenu(group.title, std::move(types)));
    }
    return entries;
}

std::vector<MenuEntry> processMenuEntries(const ProcessMenuFacts& facts) {
    const auto& status = facts.status;
    const bool running = status.is(Kind::running) || status.is(Kind::runningPreCommand);
    const bool inactive = status.is(Kind::crashed) || status.is(Kind::restarting) || status.is(Kind::stopped);
    // A restarting entry is inactive but has not ended: it gets Restart and Cancel Restart, but no
    // Dismiss.
    const bool ended = status.is(Kind::crashed) || status.is(Kind::stopped);
    const bool linked = facts.linkedCommandExists;

    std::vector<MenuEntry> entries;
    if (running) {
        entries.push_back(MenuEntry::item("Stop", id(ProcessMenuAction::stop)).withShortcut("Ctrl+."));
        entries.push_back(
            MenuEntry::item("Force Stop", id(ProcessMenuAction::forceStop)).withShortcut("Ctrl+Shift+."));
    }
    if (inactive) entries.push_back(MenuEntry::item("Restart", id(ProcessMenuAction::restart)).withShortcut("Ctrl+R"));
    if (status.is(Kind::restarting))
        entries.push_back(MenuEntry::item("Cancel Restart", id(ProcessMenuAction::cancelRestart)));
    entries.push_back(MenuEntry::divider());

    if (linked) {
        entries.push_back(MenuEntry::item("Edit Command...", id(ProcessMenuAction::editCommand)));
        entries.push_back(MenuEntry::item("Duplicate Command...", id(ProcessMenuAction::duplicateCommand)));
    }
    if (facts.isAdHoc) entries.push_back(MenuEntry::item("Save as Command...", id(ProcessMenuAction::saveAsCommand)));
    // The id is tested and not the link, so the submenu stays available when the saved command no
    // longer exists.
    if (facts.hasCommandConfigId && !facts.isAdHoc)
        entries.push_back(MenuEntry::submenu("Choose Icon", chooseIconEntries(facts.chosenIconType, facts.iconGroups)));
    entries.push_back(MenuEntry::divider());

    entries.push_back(MenuEntry::item("Add Category Separator Above", id(ProcessMenuAction::addSeparatorAbove)));
    entries.push_back(MenuEntry::divider());

    entries.push_back(MenuEntry::item("Copy Working Directory", id(ProcessMenuAction::copyWorkingDirectory)));
    entries.push_back(MenuEntry::item("Reveal in File Manager", id(ProcessMenuAction::revealInFileManager)));
    entries.push_back(
        MenuEntry::item("Open in " + facts.preferredTerminalName, id(ProcessMenuAction::openInPreferredTerminal)));
    entries.push_back(
        MenuEntry::submenu("Open in ...", terminalEntries(facts.terminalNames, ProcessMenuAction::openInTerminal)));
    entries.push_back(MenuEntry::divider());

    entries.push_back(
        MenuEntry::item("Run in " + facts.preferredTerminalName, id(ProcessMenuAction::runInPreferredTerminal)));
    entries.push_back(
        MenuEntry::submenu("Run in ...", terminalEntries(facts.terminalNames, ProcessMenuAction::runInTerminal)));

    // Dismiss depends on the status and Delete on the link, so either can appear alone.
    if (ended) {
        entries.push_back(MenuEntry::divider());
        entries.push_back(MenuEntry::item("Dismiss", id(ProcessMenuAction::dismiss)).asDestructive());
    }
    if (linked) {
        // One divider precedes the destructive entries. A crashed linked entry has it from the
        // Dismiss block and gets Dismiss and Delete together; a running linked entry gets it here,
        // followed by Delete alone.
        if (!ended) entries.push_back(MenuEntry::divider());
        entries.push_back(MenuEntry::item("Delete", id(ProcessMenuAction::deleteEntry)).asDestructive());
    }
    return entries;
}

} // namespace runyard::sidebar
