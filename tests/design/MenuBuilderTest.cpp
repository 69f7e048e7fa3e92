// The menu builder: a QMenu that shows the entries as described (titles with "&" as itself, shortcut
// texts in the shortcut column and never registered, dividers, submenus, enabled states, destructive
// and marked entries) and hands the chosen entry back.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <memory>

#include "Runyard/design/menus/MenuBuilder.h"

using namespace runyard::design;

namespace {

// Builds a new list on each call, so a test can compare a chosen entry with a second copy. The
// tests address entries by position, 0 for "Stop" to 5 for "Delete", so a new entry belongs at the
// end or the indexes must change too.
std::vector<MenuEntry> sampleEntries() {
    auto disabled = MenuEntry::item("Copy", 2).withShortcut("Ctrl+C");
    disabled.enabled = false;
    auto marked = MenuEntry::item("Redis", 4, "redis").withIcon(MenuIcon::glyph("checkmark"));
    marked.marked = true;
    return {MenuEntry::item("Stop", 1).withShortcut("Ctrl+."),
            std::move(disabled),
            MenuEntry::divider(),
            MenuEntry::item("R&D Server", 3),
            MenuEntry::submenu("Choose Icon", {MenuEntry::item("Postgres", 4, "postgres")
                                                   .withIcon(MenuIcon::commandType("postgres")),
                                               std::move(marked)}),
            MenuEntry::item("Delete", 5).asDestructive()};
}

TEST(MenuBuilder, ShowsTheEntriesAsDescribed) {
    // The menu has no parent, so the unique_ptr is its sole owner.
    std::unique_ptr<QMenu> menu(buildMenu(sampleEntries(), nullptr, [](const MenuEntry&) {}));
    const QList<QAction*> actions = menu->actions();
    // The divider and the submenu count as one action each; the submenu's two items are in its own
    // menu.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), "Stop\tCtrl+.");
    EXPECT_TRUE(actions[0]->shortcut().isEmpty()); // shown only: the keys belong to the window's own actions
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_EQ(actions[1]->text(), "Copy\tCtrl+C");
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator());
    // Qt takes a single "&" in an action's text as the mnemonic mark, so the title must arrive
    // doubled to show one.
    EXPECT_EQ(actions[3]->text(), "R&&D Server");
    EXPECT_TRUE(actions[3]->icon().isNull());
    EXPECT_FALSE(actions[3]->property("runyardDestructive").toBool());
    EXPECT_TRUE(actions[5]->property("runyardDestructive").toBool());

    QMenu* sub = actions[4]->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(actions[4]->text(), "Choose Icon");
    ASSERT_EQ(sub->actions().size(), 2);
    EXPECT_FALSE(sub->actions()[0]->icon().isNull());
    EXPECT_FALSE(sub->actions()[0]->property("runyardMarked").toBool());
    EXPECT_FALSE(sub->actions()[1]->icon().isNull());
    EXPECT_TRUE(sub->actions()[1]->property("runyardMarked").toBool());
}

TEST(MenuBuilder, ChoosingAnEntryHandsItBackWithItsPayload) {
    std::vector<MenuEntry> chosen;
    std::unique_ptr<QMenu> menu(
        buildMenu(sampleEntries(), nullptr, [&](const MenuEntry& entry) { chosen.push_back(entry); }));
    // trigger() runs the handler at once without the menu being shown, so `chosen` is filled
    // before the checks below.
    menu->actions()[3]->trigger();
    menu->actions()[4]->menu()->actions()[1]->trigger();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], sampleEntries()[3]);
    // Both submenu items carry action 4, so only the payload tells "redis" from "postgres".
    EXPECT_EQ(chosen[1].action, 4);
    EXPECT_EQ(chosen[1].payload, "redis");
}

TEST(MenuBuilder, TitlesShowAmpersandsAsThemselves) {
    EXPECT_EQ(menuTitleText("Build & Test"), "Build && Test");
    // Each "&" is doubled on its own, even next to another, so two become four.
    EXPECT_EQ(menuTitleText("&&"), "&&&&");
    EXPECT_EQ(menuTitleText(""), "");
}

} // namespace
