#pragma once
// A menu described as plain data: what each entry shows (title, shortcut text, enabled, icon, mark,
// submenu entries) and which action it stands for. Menus are built as such lists by pure functions,
// compared in tests, and only then turned into QMenus.
#include <QString>
#include <vector>

namespace runyard::design {

struct MenuIcon {
    enum class Kind { none, glyph, commandType };
    Kind kind = Kind::none;
    QString name; // a glyph's symbol name, or a command type's raw value

    static MenuIcon glyph(QString symbol) { return {Kind::glyph, std::move(symbol)}; }
    static MenuIcon commandType(QString rawValue) { return {Kind::commandType, std::move(rawValue)}; }
    bool operator==(const MenuIcon&) const = default;
};

struct MenuEntry {
    enum class Kind { action, divider, submenu };
    Kind kind = Kind::action;
    QString title;        // as shown; "&" is escaped when the menu is built
    QString shortcutText; // shown beside the title only; never registered as a shortcut
    bool enabled = true;
    MenuIcon icon;
    bool marked = false;      // the current choice (drawn as its checkmark icon)
    bool destructive = false; // deletes or removes something
    std::vector<MenuEntry> children;
    // What choosing it does: a number of the menu's own action list, and a value it carries (a type's
    // raw value, a terminal's index).
    int action = 0;
    QString payload;

    static MenuEntry item(QString title, int action, QString payload = {}) {
        MenuEntry entry;
        entry.title = std::move(title);
        entry.action = action;
        entry.payload = std::move(payload);
        return entry;
    }
    static MenuEntry divider() {
        MenuEntry entry;
        entry.kind = Kind::divider;
        return entry;
    }
    static MenuEntry submenu(QString title, std::vector<MenuEntry> children) {
        MenuEntry entry;
        entry.kind = Kind::submenu;
        entry.title = std::move(title);
        entry.children = std::move(children);
        return entry;
    }
    MenuEntry&& withShortcut(QString text) && {
        shortcutText = std::move(text);
        return std::move(*this);
    }
    MenuEntry&& withIcon(MenuIcon value) && {
        icon = std::move(value);
        return std::move(*this);
    }
    MenuEntry&& asDestructive() && {
        destructive = true;
        return std::move(*this);
    }

    bool operator==(const MenuEntry&) const = default;
};

} // namespace runyard::design
