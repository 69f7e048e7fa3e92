/*
 * Keeps three lists in memory and signals when they change. The setters compare first and signal
 * only a difference, while the modify methods run the caller's change on the list itself and then
 * signal. Everything that alters the order or the separators goes through the modify methods and
 * so needs no emit of its own. The operations that return bool look their ids up first and return
 * false before any signal, which lets the application state store the sidebar only after a change
 * was made.
 */
#include "Runyard/engine/state/CatalogueLists.h"

#include <algorithm>
#include <unordered_set>

#include "Runyard/engine/output/ObservableProperty.h"
#include "Runyard/engine/state/CommandNaming.h"

namespace runyard {

namespace {

QString lowered(const std::string& text) {
    return QString::fromStdString(text).toLower();
}

} // namespace

// Names are compared bytewise once the sort orders tie: with sort order 3 on both, "Zeta" comes
// before "alpha".
bool CatalogueLists::catalogueOrder(const CommandConfig& a, const CommandConfig& b) {
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    return a.name < b.name;
}

void CatalogueLists::setSavedCommands(std::vector<CommandConfig> value) {
    if (assignIfChanged(savedCommands_, std::move(value))) emit savedCommandsChanged();
}
// One signal follows the whole change, so several edits made in one call reach the listeners
// together. The change may move the elements, so a pointer from command() must not be kept across
// it.
void CatalogueLists::modifySavedCommands(const std::function<void(std::vector<CommandConfig>&)>& change) {
    change(savedCommands_);
    emit savedCommandsChanged();
}

void CatalogueLists::setSidebarSeparators(std::vector<SidebarSeparator> value) {
    if (assignIfChanged(sidebarSeparators_, std::move(value))) emit sidebarSeparatorsChanged();
}
void CatalogueLists::modifySidebarSeparators(
    const std::function<void(std::vector<SidebarSeparator>&)>& change) {
    change(sidebarSeparators_);
    emit sidebarSeparatorsChanged();
}

void CatalogueLists::setSidebarItemOrder(std::vector<platform::Uuid> value) {
    if (assignIfChanged(sidebarItemOrder_, std::move(value))) emit sidebarItemOrderChanged();
}
void CatalogueLists::modifySidebarItemOrder(const std::function<void(std::vector<platform::Uuid>&)>& change) {
    change(sidebarItemOrder_);
    emit sidebarItemOrderChanged();
}

const CommandConfig* CatalogueLists::command(const platform::Uuid& id) const {
    for (const auto& command : savedCommands_)
        if (command.id == id) return &command;
    return nullptr;
}

std::optional<SidebarSeparator> CatalogueLists::separator(const platform::Uuid& id) const {
    for (const auto& separator : sidebarSeparators_)
        if (separator.id == id) return separator;
    return std::nullopt;
}

std::vector<CommandConfig> CatalogueLists::filteredCommands(const QString& query) const {
    if (query.isEmpty()) return savedCommands_;
    // Both sides are lowered before the comparison, so the query "NPM" finds the command text "npm
    // run dev".
    const QString needle = query.toLower();
    std::vector<CommandConfig> result;
    for (const auto& command : savedCommands_)
        if (lowered(command.name).contains(needle) || lowered(command.command).contains(needle))
            result.push_back(command);
    return result;
}

std::string CatalogueLists::duplicateName(const std::string& name) const {
    std::unordered_set<std::string> names;
    for (const auto& command : savedCommands_)
        names.insert(command.name);
    return CommandNaming::duplicateName(name, names);
}

void CatalogueLists::insertInOrder(const platform::Uuid& id, const platform::Uuid& after) {
    modifySidebarItemOrder([&](auto& order) {
        auto it = std::find(order.begin(), order.end(), after);
        // With [A, B], placing X after A gives [A, X, B]. The id itself is not looked up, so the
        // caller passes one that is not in the order yet.
        if (it == order.end())
            order.push_back(id);
        else
            order.insert(it + 1, id);
    });
}

bool CatalogueLists::moveInOrder(const platform::Uuid& moved, const platform::Uuid& target) {
    const auto& order = sidebarItemOrder_;
    auto from = std::find(order.begin(), order.end(), moved);
    auto to = std::find(order.begin(), order.end(), target);
    if (from == order.end() || to == order.end() || from == to) return false;
    const auto fromIndex = from - order.begin();
    const auto toIndex = to - order.begin();
    // Erasing first shifts everything behind the old place down by one, so a target further on is
    // found one lower. In [A, B, C, D], moving A (0) before D (3) inserts at 2 and gives [B, C, A,
    // D]; moving D (3) before B (1) inserts at 1 and gives [A, D, B, C].
    modifySidebarItemOrder([&](auto& list) {
        list.erase(list.begin() + fromIndex);
        list.insert(list.begin() + (fromIndex < toIndex ? toIndex - 1 : toIndex), moved);
    });
    return true;
}

void CatalogueLists::addSeparator(const SidebarSeparator& separator, const platform::Uuid& before) {
    modifySidebarSeparators([&](auto& list) { list.push_back(separator); });
    // The separator is in its list before its id enters the order, so a listener to the order's
    // signal can already look it up.
    modifySidebarItemOrder([&](auto& order) {
        auto it = std::find(order.begin(), order.end(), before);
        // An unknown `before` leaves the iterator at the end, where inserting appends.
        order.insert(it, separator.id);
    });
}

bool CatalogueLists::renameSeparator(const platform::Uuid& id, const std::string& label) {
    auto it = std::find_if(sidebarSeparators_.begin(), sidebarSeparators_.end(),
                           [&](const SidebarSeparator& separator) { return separator.id == id; });
    if (it == sidebarSeparators_.end()) return false;
    const auto index = it - sidebarSeparators_.begin();
    // Trimming serves this test alone: "  " becomes "Category", while " Web " is stored with its
    // spaces.
    const bool blank = QString::fromStdString(label).trimmed().isEmpty();
    modifySidebarSeparators([&](auto& list) { list[index].label = blank ? defaultSeparatorLabel : label; });
    return true;
}

bool CatalogueLists::setSeparatorIcon(const platform::Uuid& id, const std::optional<std::string>& icon) {
    auto it = std::find_if(sidebarSeparators_.begin(), sidebarSeparators_.end(),
                           [&](const SidebarSeparator& separator) { return separator.id == id; });
    if (it == sidebarSeparators_.end()) return false;
    const auto index = it - sidebarSeparators_.begin();
    // An empty optional is stored like any other value and leaves the separator without an icon.
    modifySidebarSeparators([&](auto& list) { list[index].icon = icon; });
    return true;
}

// Both signals go out even when no separator has this id, because the modify methods do not
// compare.
void CatalogueLists::removeSeparator(const platform::Uuid& id) {
    modifySidebarSeparators([&](auto& list) {
        std::erase_if(list, [&](const SidebarSeparator& separator) { return separator.id == id; });
    });
    modifySidebarItemOrder([&](auto& order) { std::erase(order, id); });
}

} // namespace runyard
