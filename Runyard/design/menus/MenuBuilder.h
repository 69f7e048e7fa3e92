#pragma once
// Turns a menu's entry list into a QMenu. Shortcut texts are shown beside titles only (no shortcut is
// registered); "&" in titles is shown as itself.
#include <QMenu>
#include <functional>
#include <vector>

#include "Runyard/design/menus/MenuEntry.h"

namespace runyard::design {

using MenuChoice = std::function<void(const MenuEntry&)>;

// Adds the entries to `menu`; choosing an action entry calls `onChoose` with it (a copy).
void fillMenu(QMenu* menu, const std::vector<MenuEntry>& entries, const MenuChoice& onChoose);
// A new menu owned by `parent` holding the entries.
QMenu* buildMenu(const std::vector<MenuEntry>& entries, QWidget* parent, const MenuChoice& onChoose);

// The title as a menu shows it ("&" doubled).
QString menuTitleText(const QString& title);

} // namespace runyard::design
