// The palette's rules apart from its widgets: flat positions, highlight moves, the key table, the row
// menus, relative times, and the routed search field.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "Runyard/design/widgets/RoutedLineEdit.h"
#include "Runyard/palette/PaletteKeys.h"
#include "Runyard/palette/PaletteResults.h"
#include "Runyard/palette/PaletteRowMenus.h"
#include "Runyard/palette/RelativeTime.h"

namespace runyard::palette {
namespace {

using Kind = PaletteRowRef::Kind;

// Sizes the two lists without filling their rows, since positions depend on counts alone. An empty
// query stands for a palette with no search and gives no run row.
PaletteResults results(const QString& query, int commands, int history) {
    PaletteResults r;
    r.searchText = query;
    r.trimmedQuery = query.trimmed();
    r.commands.resize(size_t(commands));
    r.history.resize(size_t(history));
    return r;
}

// Positions count through one list: a run row first when there is a query, then saved commands,
// then history. With "npm" and two of each, 0 is the run row, 1 and 2 are saved, 3 and 4 are
// history, and 5 or -1 resolves to no row. Without a query the saved rows start at 0, so with two
// of them the first history row is at 2.
TEST(PaletteResults, FlatPositionsResolveToRunRowThenSavedThenHistory) {
    struct Case {
        PaletteResults results;
        int position;
        PaletteRowRef expected;
        QString scrollId;
    };
    const Case cases[] = {
        {results("npm", 2, 2), 0, {Kind::runCommand, 0}, "run-command"},
        {results("npm", 2, 2), 1, {Kind::savedCommand, 0}, "saved-0"},
        {results("npm", 2, 2), 2, {Kind::savedCommand, 1}, "saved-1"},
        {results("npm", 2, 2), 3, {Kind::historyEntry, 0}, "history-0"},
        {results("npm", 2, 2), 4, {Kind::historyEntry, 1}, "history-1"},
        {results("npm", 2, 2), 5, {}, ""},
        {results("npm", 2, 2), -1, {}, ""},
        {results("", 2, 1), 0, {Kind::savedCommand, 0}, "saved-0"},
        {results("", 2, 1), 2, {Kind::historyEntry, 0}, "history-0"},
        {results("", 0, 1), 0, {Kind::historyEntry, 0}, "history-0"},
        {results("x", 0, 0), 0, {Kind::runCommand, 0}, "run-command"},
        {results("", 0, 0), 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(c.results.resolve(c.position), c.expected);
        EXPECT_EQ(PaletteResults::scrollIdentifier(c.expected), c.scrollId);
        // Both -1 and 5 resolve to no row, so such a reference has no single position to map back
        // to. For real rows position() must undo resolve().
        if (c.expected.kind != Kind::none) {
            EXPECT_EQ(c.results.position(c.expected), c.position);
        }
    }
    EXPECT_EQ(results("npm", 2, 2).totalItemCount(), 5);
    EXPECT_EQ(results("", 0, 0).totalItemCount(), 0);
}

// -1 means nothing is highlighted. Up from row 0 lands there, down from it lands on row 0 if there
// is one, and down stops at count - 1. selectionAfterKeyDelete takes the count left after the
// deletion: row 3 with 3 rows left moves to 2, row 1 stays at 1, and an empty list gives -1.
TEST(PaletteResults, HighlightMovesNeverWrap) {
    EXPECT_EQ(selectionAfterUp(-1), -1);
    EXPECT_EQ(selectionAfterUp(0), -1);
    EXPECT_EQ(selectionAfterUp(3), 2);
    EXPECT_EQ(selectionAfterDown(-1, 3), 0);
    EXPECT_EQ(selectionAfterDown(2, 3), 2);
    EXPECT_EQ(selectionAfterDown(-1, 0), -1);
    EXPECT_EQ(selectionAfterKeyDelete(3, 3), 2);
    EXPECT_EQ(selectionAfterKeyDelete(0, 0), -1);
    EXPECT_EQ(selectionAfterKeyDelete(1, 3), 1);
}

TEST(PaletteResults, NewestFirstIsStableForEqualTimes) {
    std::vector<CommandConfig> commands(4);
    // Read once, so both rows of age 5 get exactly the same time; a second reading of the clock
    // could make them differ and leave the tie untested.
    const auto t = platform::now();
    const char* names[] = {"old", "tieA", "new", "tieB"};
    const int ages[] = {10, 5, 0, 5};
    for (int i = 0; i < 4; ++i) {
        commands[size_t(i)].name = names[i];
        commands[size_t(i)].createdAt = t - std::chrono::seconds(ages[i]);
    }
    sortNewestFirst(commands);
    std::vector<std::string> order;
    for (const auto& c : commands)
        order.push_back(c.name);
    // tieA stays ahead of tieB as in the input, which an unstable sort would not promise.
    EXPECT_EQ(order, (std::vector<std::string>{"new", "tieA", "tieB", "old"}));
}

TEST(PaletteKeys, OnlyTheControlKeyIsLookedAt) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        PaletteKeyAction action;
    };
    // Qt reports Shift+Tab as Key_Backtab and the number pad's Enter as Key_Enter with
    // KeypadModifier, so each has its own row. E and Backspace need Ctrl, and adding Shift to
    // Ctrl+E changes nothing.
    const Case cases[] = {
        {Qt::Key_E, Qt::ControlModifier, PaletteKeyAction::edit},
        {Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, PaletteKeyAction::edit},
        {Qt::Key_E, Qt::NoModifier, PaletteKeyAction::none},
        {Qt::Key_Tab, Qt::NoModifier, PaletteKeyAction::edit},
        {Qt::Key_Backtab, Qt::ShiftModifier, PaletteKeyAction::edit},
        {Qt::Key_Return, Qt::AltModifier, PaletteKeyAction::execute},
        {Qt::Key_Enter, Qt::KeypadModifier, PaletteKeyAction::execute},
        {Qt::Key_Backspace, Qt::ControlModifier, PaletteKeyAction::deleteRow},
        {Qt::Key_Backspace, Qt::NoModifier, PaletteKeyAction::none},
        {Qt::Key_Escape, Qt::NoModifier, PaletteKeyAction::escape},
        {Qt::Key_Up, Qt::ControlModifier, PaletteKeyAction::arrowUp},
        {Qt::Key_Down, Qt::ShiftModifier, PaletteKeyAction::arrowDown},
        {Qt::Key_A, Qt::ControlModifier, PaletteKeyAction::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paletteKeyAction(c.key, c.modifiers), c.action) << c.key;
}

TEST(PaletteRowMenus, EntriesInOrder) {
    // Puts dividers into the same list as the titles, so one comparison covers wording, order and
    // where the dividers stand.
    auto titles = [](const std::vector<design::MenuEntry>& entries) {
        QStringList list;
        for (const auto& e : entries)
            list << (e.kind == design::MenuEntry::Kind::divider ? QString("---") : e.title);
        return list;
    };
    // The flag changes only the first entry's title, from Run to Select.
    EXPECT_EQ(titles(savedCommandMenu(false)), (QStringList{"Run", "Edit...", "Duplicate", "---", "Delete"}));
    EXPECT_EQ(titles(savedCommandMenu(true)), (QStringList{"Select", "Edit...", "Duplicate", "---", "Delete"}));
    EXPECT_TRUE(savedCommandMenu(false).back().destructive);
    EXPECT_EQ(titles(historyEntryMenu()), (QStringList{"Run", "Save as Command...", "---", "Delete from History"}));
    EXPECT_TRUE(historyEntryMenu().back().destructive);
}

TEST(RelativeTime, ShortWordingWithTheLargestWholeUnit) {
    const auto now = platform::now();
    using namespace std::chrono;
    // Fixed to US English so the expected strings don't depend on the machine's locale.
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(relativeTimeText(now - seconds(30), now, en), "30 sec. ago");
    // The remainder is dropped: 320 seconds give 5 minutes, and 400 days below give 1 year.
    EXPECT_EQ(relativeTimeText(now - minutes(5) - seconds(20), now, en), "5 min. ago");
    EXPECT_EQ(relativeTimeText(now - hours(2), now, en), "2 hr. ago");
    EXPECT_EQ(relativeTimeText(now - hours(24 * 3), now, en), "3 days ago");
    EXPECT_EQ(relativeTimeText(now - hours(24 * 400), now, en), "1 yr. ago");
    EXPECT_EQ(relativeTimeText(now, now, en), "0 sec. ago");
    EXPECT_EQ(relativeTimeText(now + minutes(2), now, en), "in 2 min.");
    EXPECT_FALSE(relativeTimeText(now - hours(2), now, QLocale(QLocale::German, QLocale::Germany)).isEmpty());
}

// A window whose Ctrl+E action must not fire while the routed field has focus.
TEST(RoutedLineEdit, RoutedKeysBeatWindowShortcutsAndTabNeverMovesFocus) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new design::RoutedLineEdit(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    int shortcutFired = 0;
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, [&] { ++shortcutFired; });
    window.addAction(action);
    std::vector<std::pair<int, Qt::KeyboardModifiers>> routed;
    // E is routed only with Ctrl held, so plain E still types; Return and Tab carry no such
    // condition.
    field->setRoutedKeys({{Qt::Key_E, design::RoutedKey::Control::Held}, {Qt::Key_Return}, {Qt::Key_Tab}});
    field->setKeyRouter([&](int key, Qt::KeyboardModifiers modifiers) {
        routed.emplace_back(key, modifiers);
        return key != Qt::Key_Tab; // Tab is left unhandled: it still must not move the focus
    });
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    // Window shortcuts fire only in the active window. Were it inactive, a count of zero would say
    // nothing about the field, so the test stops here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(field->hasFocus());

    // Of these five keys three reach the router: Ctrl+E, keypad Enter and Tab. Plain E is typed as
    // text, and Backtab is not routed yet must not move the focus either.
    QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_E);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(field, Qt::Key_Tab);
    QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(shortcutFired, 0);
    EXPECT_EQ(field->text(), "e");
    ASSERT_EQ(routed.size(), 3u);
    EXPECT_EQ(routed[0].first, Qt::Key_E);
    // Keypad Enter arrives as Key_Return with no modifiers, so routing Return covers both keys.
    EXPECT_EQ(routed[1], std::make_pair(int(Qt::Key_Return), Qt::KeyboardModifiers(Qt::NoModifier)));
    EXPECT_EQ(routed[2].first, Qt::Key_Tab);
    EXPECT_TRUE(field->hasFocus());

    other->setFocus();
    QTest::keyClick(other, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(shortcutFired, 1); // the same key elsewhere reaches the window
}

} // namespace
} // namespace runyard::palette
