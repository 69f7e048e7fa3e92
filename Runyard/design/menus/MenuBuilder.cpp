/*
 * Builds a QMenu from a list of entries, calling itself for each submenu, so nesting may go to any
 * depth. Every level passes on the same callback, and a chosen action hands it the entry it was
 * made from.
 */
#include "Runyard/design/menus/MenuBuilder.h"

#include <QAction>

#include "Runyard/design/Colors.h"
#include "Runyard/design/CommandIconResolver.h"
#include "Runyard/design/CommandType.h"
#include "Runyard/design/Glyphs.h"

namespace runyard::design {

namespace {

QIcon iconFor(const MenuIcon& icon) {
    switch (icon.kind) {
    case MenuIcon::Kind::none: return {};
    case MenuIcon::Kind::glyph: return glyphIcon(icon.name, Color::primaryText());
    case MenuIcon::Kind::commandType:
        // A name that matches no command type gives an empty icon, and the entry still appears.
        if (auto type = commandTypeFromRawValue(icon.name)) return commandTypeIcon(*type);
        return {};
    }
    return {};
}

} // namespace

QString menuTitleText(const QString& title) {
    QString text = title;
    // A single "&" would be taken as a mnemonic mark and vanish from the title.
    text.replace('&', "&&");
    return text;
}

void fillMenu(QMenu* menu, const std::vector<MenuEntry>& entries, const MenuChoice& onChoose) {
    for (const auto& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::divider: menu->addSeparator(); break;
        case MenuEntry::Kind::submenu: {
            QMenu* sub = menu->addMenu(iconFor(entry.icon), menuTitleText(entry.title));
            sub->setEnabled(entry.enabled);
            fillMenu(sub, entry.children, onChoose);
            break;
        }
        case MenuEntry::Kind::action: {
            QString text = menuTitleText(entry.title);
            // Text after a tab is the shortcut column of a menu; nothing is registered.
            if (!entry.shortcutText.isEmpty()) text += '\t' + entry.shortcutText;
            QAction* action = menu->addAction(iconFor(entry.icon), text);
            action->setEnabled(entry.enabled);
            action->setIconVisibleInMenu(true);
            action->setProperty("runyardDestructive", entry.destructive);
            action->setProperty("runyardMarked", entry.marked);
            // The lambda holds its own copies of callback and entry, so the caller's list may be
            // gone by the time the action is chosen.
            QObject::connect(action, &QAction::triggered, menu, [onChoose, entry] { onChoose(entry); });
            break;
        }
        }
    }
}

// With a null parent nothing else owns the menu, and the caller has to delete it.
QMenu* buildMenu(const std::vector<MenuEntry>& entries, QWidget* parent, const MenuChoice& onChoose) {
    auto* menu = new QMenu(parent);
    fillMenu(menu, entries, onChoose);
    return menu;
}

} // namespace runyard::design
