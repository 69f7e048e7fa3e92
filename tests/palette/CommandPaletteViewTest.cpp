// The palette over a real application state: real keys typed into its field, real runs started, the
// catalogue file checked after deletions, and the window grabbed for the card and the highlight.
#include <QAbstractButton>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "Runyard/design/Colors.h"
#include "Runyard/design/widgets/RoutedLineEdit.h"
#include "Runyard/palette/CommandPaletteView.h"
#include "Runyard/palette/PaletteFooterButton.h"
#include "Runyard/palette/PaletteRowDelegate.h"
#include "Runyard/palette/PaletteSearchBar.h"
#include "tests/design/PixelSupport.h"
#include "tests/gui_support/GuiStateTest.h"

namespace runyard::test {
namespace {

using palette::CommandPaletteView;
using palette::PaletteItem;

// Adds an open palette and ways to type into it to the state and host window of GuiStateTest. The
// palette is deleted when it closes, so tests hold it in a QPointer and ask gone() whether that
// has become null. Keys are sent to the search field, as real typing would be, even those that
// move the highlight or delete a row.
class CommandPaletteViewTest : public GuiStateTest {
  protected:
    QPointer<CommandPaletteView> openPalette() {
        // A fixed grey behind the palette lets the pixel test work out how dark the dimmed area
        // should be, whatever the desktop's theme.
        host->setAutoFillBackground(true);
        QPalette p = host->palette();
        p.setColor(QPalette::Window, QColor(200, 200, 200));
        host->setPalette(p);
        host->show();
        // A widget has keyboard focus only while its window is active, so both waits below must
        // succeed before a key is sent.
        QApplication::setActiveWindow(host.get());
        // Raised before the palette is made, because an open palette closes once this flag goes
        // down.
        state->setCommandPaletteVisible(true);
        auto* palette = new CommandPaletteView(*state, host.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return palette->searchField()->hasFocus(); }, 5000));
        return palette;
    }
    // Runs the event loop while waiting, for up to five seconds, since the deletion may come only
    // after the key or click has been handled.
    static bool gone(const QPointer<CommandPaletteView>& palette) {
        return QTest::qWaitFor([&] { return palette.isNull(); }, 5000);
    }
    // The texts of the model's rows, in order: headers as "# TITLE count", rows by their name or text.
    static QStringList rows(CommandPaletteView& palette) {
        // Padding rows are skipped, so a list's index here is not a model row. The counts in the
        // headers are taken from the model's current results, which lets tests see the effect of
        // filtering.
        QStringList texts;
        auto& model = palette.model();
        for (int row = 0; row < model.rowCount(); ++row) {
            const PaletteItem& item = model.item(row);
            const QString text = model.data(model.index(row), Qt::DisplayRole).toString();
            switch (item.kind) {
            case PaletteItem::Kind::savedHeader: texts << "# " + text + " " + QString::number(model.results().commands.size()); break;
            case PaletteItem::Kind::historyHeader: texts << "# " + text + " " + QString::number(model.results().history.size()); break;
            case PaletteItem::Kind::runCommand: texts << "run: " + text; break;
            case PaletteItem::Kind::padding: break;
            // Saved commands, history entries and the "No commands found" message all come through
            // here as plain text.
            default: texts << text;
            }
        }
        return texts;
    }
    void type(CommandPaletteView& palette, const QString& text) { QTest::keyClicks(palette.searchField(), text); }
    void key(CommandPaletteView& palette, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(palette.searchField(), k, m);
    }
    // Sets the creation time explicitly, because commands are listed newest first and several
    // saved in a row would be nearly equal. A larger age means further down: 10 seconds comes
    // before 300.
    CommandConfig savedAt(const std::string& name, const std::string& text, int ageSeconds) {
        CommandConfig config = command(name, text);
        config.createdAt = platform::now() - std::chrono::seconds(ageSeconds);
        return save(config);
    }
    static QStringList menuTitles(QMenu* menu) {
        QStringList titles;
        for (QAction* action : menu->actions())
            titles << (action->isSeparator() ? QString("---") : action->text());
        return titles;
    }
};

TEST_F(CommandPaletteViewTest, TypedTextRunsAdHocInHomeAndCloses) {
    auto palette = openPalette();
    EXPECT_EQ(palette->searchField()->placeholderText(), "Search or type a command...");
    EXPECT_EQ(rows(*palette), QStringList{"No commands found"});
    // The message row cannot be highlighted, so Down leaves the index at -1 and Return has nothing
    // to act on.
    key(*palette, Qt::Key_Return); // nothing to run
    key(*palette, Qt::Key_Down);
    EXPECT_EQ(palette->selectedIndex(), -1);

    // The surrounding spaces are trimmed in the run row, in the command that is started and in the
    // history.
    type(*palette, "  echo palette-run  ");
    EXPECT_EQ(rows(*palette), QStringList{"run: echo palette-run"});
    // The run row is shown but not highlighted; Enter without a highlight still runs the typed
    // text.
    EXPECT_EQ(palette->selectedIndex(), -1);
    key(*palette, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(gone(palette));
    EXPECT_FALSE(state->isCommandPaletteVisible());
    EXPECT_TRUE(state->searchQuery().isEmpty());

    ASSERT_EQ(state->runningProcesses().size(), 1u);
    const RunningProcessPtr entry = state->runningProcesses()[0];
    EXPECT_TRUE(entry->isAdHoc());
    EXPECT_EQ(entry->commandText(), "echo palette-run");
    EXPECT_EQ(entry->workingDirectory(), "~");
    ASSERT_EQ(state->adHocHistory().size(), 1u);
    EXPECT_EQ(state->adHocHistory()[0].command, "echo palette-run");
    // Waits for the real process to end so that it does not run on past the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !entry->status().isActive(); }, 30000));
}

TEST_F(CommandPaletteViewTest, OnlySpacesShowNoRunRowAndMatchOnlyTextsWithSpaces) {
    savedAt("nospace", "ls", 1);
    savedAt("two words", "ls -la", 2);
    auto palette = openPalette();
    type(*palette, " ");
    // A single space trims to nothing, so there is no run row, yet it still filters. "two words"
    // has a space in its name, while neither "nospace" nor "ls" has one.
    EXPECT_EQ(rows(*palette), (QStringList{"# Saved Commands 1", "two words"}));
    // With no highlight and only a space typed there is nothing to run, so Return must leave the
    // palette open.
    key(*palette, Qt::Key_Return);
    EXPECT_FALSE(palette.isNull());
    type(*palette, "w");
    // The field now holds a space and a w, which the run row shows trimmed.
    EXPECT_EQ(rows(*palette), (QStringList{"run: w", "# Saved Commands 1", "two words"}));
}

TEST_F(CommandPaletteViewTest, ListsNewestFirstWithFilteredCounts) {
    savedAt("Old server", "npm run old", 300);
    savedAt("New server", "npm run new", 10);
    savedAt("Database", "postgres -D data", 100);
    recordHistory("npm test", "~");
    recordHistory("make", workDir);
    auto palette = openPalette();
    // The ages 10, 100 and 300 give this order although "Old server" was saved first. In the
    // history the entry recorded last comes first.
    EXPECT_EQ(rows(*palette), (QStringList{"# Saved Commands 3", "New server", "Database", "Old server",
                                           "# Command History 2", "make", "npm test"}));
    // Matching ignores case, while the run row keeps the text as typed. Three saved commands
    // shrink to two and two history entries to one, and the headers must follow.
    type(*palette, "NPM");
    EXPECT_EQ(rows(*palette), (QStringList{"run: NPM", "# Saved Commands 2", "New server", "Old server",
                                           "# Command History 1", "npm test"}));
}

TEST_F(CommandPaletteViewTest, ArrowsMoveTheHighlightAndTypingResetsIt) {
    savedAt("a", "a", 2);
    savedAt("b", "b", 1);
    auto palette = openPalette();
    // "b" is newer and so at position 0, with "a" at 1. The index goes from -1 up to 1 and back:
    // Up from the first row takes the highlight away, and Down on the last row stays there. Shift
    // and Ctrl do not change what the arrows do.
    key(*palette, Qt::Key_Up);
    EXPECT_EQ(palette->selectedIndex(), -1);
    key(*palette, Qt::Key_Down);
    key(*palette, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(palette->selectedIndex(), 1);
    key(*palette, Qt::Key_Down);
    EXPECT_EQ(palette->selectedIndex(), 1); // no wrap
    key(*palette, Qt::Key_Up, Qt::ControlModifier);
    key(*palette, Qt::Key_Up);
    EXPECT_EQ(palette->selectedIndex(), -1);
    key(*palette, Qt::Key_Down);
    // The highlight was on position 0 before this key. New text changes the rows, so the old
    // position must not carry over to a different one.
    type(*palette, "x");
    EXPECT_EQ(palette->selectedIndex(), -1);
    // The arrows move the highlight without moving the focus, so typing can go on at any time.
    EXPECT_TRUE(palette->searchField()->hasFocus());
    EXPECT_FALSE(palette->resultsList()->hasFocus());
}

TEST_F(CommandPaletteViewTest, ReturnRunsTheHighlightedSavedCommand) {
    savedAt("Echo", "echo saved-run", 1);
    auto palette = openPalette();
    key(*palette, Qt::Key_Down);
    key(*palette, Qt::Key_Return);
    ASSERT_TRUE(gone(palette));
    ASSERT_EQ(state->runningProcesses().size(), 1u);
    // The run is tied to the saved command's id, which is how it differs from typing the same
    // text.
    EXPECT_EQ(state->runningProcesses()[0]->commandConfigId(), state->savedCommands()[0].id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state->runningProcesses()[0]->status().isActive(); }, 30000));
}

TEST_F(CommandPaletteViewTest, TabAndCtrlEEditOnlySavedCommands) {
    const CommandConfig target = savedAt("Target", "true", 1);
    recordHistory("history cmd", "~");
    {
        auto palette = openPalette();
        // All three rows match "t": the run row is position 0, Target is 1 and the history entry
        // is 2. Edit keys are tried with no highlight and on positions 0 and 2, where they do
        // nothing, and last on 1, where they open the editor.
        type(*palette, "t");
        key(*palette, Qt::Key_Tab); // no highlight
        key(*palette, Qt::Key_Down);
        key(*palette, Qt::Key_Tab); // the run row
        key(*palette, Qt::Key_Down);
        key(*palette, Qt::Key_Down);
        EXPECT_EQ(palette->selectedIndex(), 2); // the history entry
        key(*palette, Qt::Key_E, Qt::ControlModifier);
        EXPECT_FALSE(palette.isNull());
        EXPECT_FALSE(state->isCommandEditorVisible());
        // The refused keys must not have changed the typed text either.
        EXPECT_EQ(palette->searchText(), "t");
        key(*palette, Qt::Key_Up);
        // Shift+Tab arrives from Qt as Backtab, a different key from Tab, and must edit as well.
        key(*palette, Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(gone(palette));
    }
    EXPECT_TRUE(state->isCommandEditorVisible());
    EXPECT_EQ(state->commandBeingEdited(), target);
}

TEST_F(CommandPaletteViewTest, CtrlBackspaceDeletesTheHighlightedRowOrThePreviousWord) {
    savedAt("keep", "k", 3);
    savedAt("remove me", "r", 1);
    recordHistory("old history", "~");
    auto palette = openPalette();
    // Typing leaves no row highlighted, so Ctrl+Backspace is an ordinary text edit here and
    // removes only the last word.
    type(*palette, "echo some words");
    key(*palette, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(palette->searchText(), "echo some ");
    // An empty field lists everything again: "remove me" at 0, "keep" at 1 and the history entry
    // at 2.
    palette->searchField()->clear();

    // The last row (history) goes; the highlight moves to the new last row.
    for (int i = 0; i < 3; ++i)
        key(*palette, Qt::Key_Down);
    ASSERT_EQ(palette->selectedIndex(), 2);
    key(*palette, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(state->adHocHistory().empty());
    EXPECT_EQ(palette->selectedIndex(), 1);
    key(*palette, Qt::Key_Up);
    key(*palette, Qt::Key_Backspace, Qt::ControlModifier); // "remove me", newest, at 0
    // The highlight keeps its position after a deletion, so 0 now means "keep", which moved up.
    EXPECT_EQ(palette->selectedIndex(), 0);
    EXPECT_EQ(rows(*palette), (QStringList{"# Saved Commands 1", "keep"}));
    // Read back from the catalogue file, so the deletion is known to be stored and not only gone
    // from memory.
    const auto stored = storedCommands();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "keep");
    key(*palette, Qt::Key_Backspace, Qt::ControlModifier);
    // With no row left the highlight is gone, but the palette stays open.
    EXPECT_EQ(palette->selectedIndex(), -1);
    EXPECT_TRUE(storedCommands().empty());
    EXPECT_FALSE(palette.isNull());
}

TEST_F(CommandPaletteViewTest, ContextMenusActOnTheirRowAndFollowTheLiveStatus) {
    const CommandConfig server = savedAt("Server", "sleep 30", 1);
    recordHistory("echo from-history", "~");
    auto palette = openPalette();
    // A position counts only rows that can be highlighted, while a model row also counts headers
    // and padding. rowOfPosition turns the first into the second.
    const int savedRow = palette->model().rowOfPosition(0);
    const int historyRow = palette->model().rowOfPosition(1);
    std::unique_ptr<QMenu> menu(palette->contextMenuForRow(savedRow));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuTitles(menu.get()), (QStringList{"Run", "Edit...", "Duplicate", "---", "Delete"}));
    // The index counts the separator too, so in this menu Delete would be 4, not 3.
    menu->actions()[2]->trigger(); // Duplicate: the palette stays open
    EXPECT_EQ(state->savedCommands().size(), 2u);
    EXPECT_FALSE(palette.isNull());
    EXPECT_EQ(storedCommands().size(), 2u);

    // The duplicate added a saved row above the history, which moved the history entry from
    // position 1 to 2.
    std::unique_ptr<QMenu> history(palette->contextMenuForRow(palette->model().rowOfPosition(2)));
    ASSERT_TRUE(history);
    EXPECT_EQ(menuTitles(history.get()), (QStringList{"Run", "Save as Command...", "---", "Delete from History"}));
    EXPECT_EQ(palette->contextMenuForRow(0), nullptr); // padding
    (void)historyRow;

    // A running entry turns "Run" into "Select".
    state->processManager().start(server);
    const RunningProcessPtr entry = state->runningProcesses()[0];
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry->status().isActive(); }, 30000));
    // Looked up by its text, because the duplicate has changed the list and Server's position is
    // not taken for granted.
    const int serverRow = [&] {
        for (int row = 0; row < palette->model().rowCount(); ++row)
            if (palette->model().data(palette->model().index(row), Qt::DisplayRole).toString() == "Server") return row;
        return -1;
    }();
    std::unique_ptr<QMenu> running(palette->contextMenuForRow(serverRow));
    EXPECT_EQ(menuTitles(running.get()).first(), "Select");
    // The command would otherwise sleep for 30 seconds and outlive the test.
    state->processManager().forceStop(entry);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !entry->status().isActive(); }, 30000));
}

TEST_F(CommandPaletteViewTest, AMenuThatOutlivesThePaletteDoesNothing) {
    savedAt("Server", "sleep 30", 1);
    auto palette = openPalette();
    // The test owns the menu. It must not be a child of the palette, or deleting the palette would
    // destroy it too and leave this pointer dangling.
    std::unique_ptr<QMenu> menu(palette->contextMenuForRow(palette->model().rowOfPosition(0)));
    ASSERT_TRUE(menu);
    delete palette.data();
    menu->actions()[2]->trigger(); // Duplicate
    // The action must notice that its palette is gone: nothing is duplicated, neither in the state
    // nor in the file.
    EXPECT_EQ(state->savedCommands().size(), 1u);
    EXPECT_EQ(storedCommands().size(), 1u);
}

TEST_F(CommandPaletteViewTest, SaveAsCommandOpensTheEditorAndDropsTheEntryAtOnce) {
    recordHistory("npm run worker", workDir);
    auto palette = openPalette();
    std::unique_ptr<QMenu> menu(palette->contextMenuForRow(palette->model().rowOfPosition(0)));
    // Action 1 is "Save as Command...". It hands the editor the command and its folder with an
    // empty name, and the history entry goes right away, without waiting for the editor to save.
    menu->actions()[1]->trigger();
    ASSERT_TRUE(gone(palette));
    EXPECT_TRUE(state->adHocHistory().empty());
    ASSERT_TRUE(state->commandBeingEdited());
    EXPECT_EQ(state->commandBeingEdited()->command, "npm run worker");
    EXPECT_EQ(state->commandBeingEdited()->workingDirectory, workDir);
    EXPECT_EQ(state->commandBeingEdited()->name, "");
    EXPECT_TRUE(state->isCommandEditorVisible());
    EXPECT_FALSE(state->pendingAdHocProcessId());
}

TEST_F(CommandPaletteViewTest, ActionsUseTheListsAsTheyAreNow) {
    const CommandConfig a = savedAt("a", "a", 2);
    savedAt("b", "b", 1);
    auto palette = openPalette();
    key(*palette, Qt::Key_Down);
    key(*palette, Qt::Key_Down);
    // "b" is newer and at position 0, so the highlight is on "a", the command about to be deleted.
    ASSERT_EQ(palette->selectedIndex(), 1);
    // Another window deletes "a" while the palette is open: position 1 names no row any more.
    state->deleteCommand(a);
    EXPECT_EQ(rows(*palette), (QStringList{"# Saved Commands 1", "b"}));
    // The highlight still says 1 while the only row is 0. Return and Tab look the position up in
    // the current list, find no row and do nothing, rather than acting on "b" or on a remembered
    // "a".
    key(*palette, Qt::Key_Return);
    key(*palette, Qt::Key_Tab);
    EXPECT_FALSE(palette.isNull());
    EXPECT_TRUE(state->runningProcesses().empty());
    key(*palette, Qt::Key_Down);
    EXPECT_EQ(palette->selectedIndex(), 1);
}

// Each block opens a new palette and closes it in another way. openPalette raises the visible flag
// again each time, so one block does not depend on how the last one ended.
TEST_F(CommandPaletteViewTest, EveryWayOfClosing) {
    {
        auto palette = openPalette();
        key(*palette, Qt::Key_Escape);
        EXPECT_TRUE(gone(palette));
    }
    {
        auto palette = openPalette();
        QTest::mouseClick(palette->searchBar()->closeButton(), Qt::LeftButton);
        EXPECT_TRUE(gone(palette));
    }
    {
        auto palette = openPalette();
        // The card is centred and starts near the top, so a point close to the lower left corner
        // lies outside it.
        QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(10, host->height() - 10)); // the dimmed area
        EXPECT_TRUE(gone(palette));
    }
    {
        auto palette = openPalette();
        QTest::mouseClick(palette->footerButton(), Qt::LeftButton);
        EXPECT_TRUE(gone(palette));
        EXPECT_TRUE(state->isCommandEditorVisible());
        // The footer button starts a new command, so the editor opens with none to edit.
        EXPECT_FALSE(state->commandBeingEdited());
        state->setCommandEditorVisible(false);
    }
    {
        auto palette = openPalette();
        // Nothing is done to the palette itself here; it has to follow the state.
        state->setCommandPaletteVisible(false); // closed from elsewhere
        EXPECT_TRUE(gone(palette));
    }
    EXPECT_FALSE(state->isCommandPaletteVisible());
}

TEST_F(CommandPaletteViewTest, CardSitsCentredBelowTheTopAndHighlightsWithTheRightColours) {
    savedAt("Highlighted", "npm start", 1);
    recordHistory("make", "~");
    auto palette = openPalette();
    EXPECT_EQ(palette->geometry(), host->rect());
    const QRect card = palette->card()->geometry();
    EXPECT_EQ(card.width(), 550);
    EXPECT_EQ(card.top(), 80);
    // The side margins are equal. After the resize below they are (1000 - 550) / 2 = 225.
    EXPECT_EQ(card.left(), (host->width() - 550) / 2);

    host->resize(1000, 760);
    EXPECT_EQ(palette->geometry(), QRect(0, 0, 1000, 760));
    EXPECT_EQ(palette->card()->geometry().left(), 225);

    key(*palette, Qt::Key_Down);
    QApplication::processEvents();
    const QImage image = host->grab().toImage();
    // This corner lies outside the card. Black at 0.4 over a grey of 200 leaves 200 * 0.6 = 120,
    // and the two limits, 100 and 140, leave room for rounding.
    const QColor dimmed = image.pixelColor(5, image.height() - 5);
    EXPECT_LT(dimmed.red(), 200 * 0.7); // the host's grey under black at 0.4
    EXPECT_GT(dimmed.red(), 200 * 0.5);

    QListView* list = palette->resultsList();
    const QRect rowRect = list->visualRect(palette->model().index(palette->model().rowOfPosition(0)));
    // visualRect gives coordinates in the list's viewport, but the picture is of the whole host,
    // so each point has to be mapped before its pixel is read.
    const QPoint inList = list->viewport()->mapTo(host.get(), rowRect.topLeft());
    // Sampled near the left edge, so that the pixel shows the background and not an icon or a
    // letter.
    const QPoint background = inList + QPoint(4, rowRect.height() / 2);
    EXPECT_EQ(image.pixelColor(background), design::Color::selectedContentBackground());
    const QRect label = palette::PaletteRowDelegate::actionLabelRect(rowRect, "Run");
    // Two pixels in from the label's edge, to read its fill and not its text.
    const QPoint labelPoint = list->viewport()->mapTo(host.get(), label.topLeft() + QPoint(2, label.height() / 2));
    EXPECT_EQ(image.pixelColor(labelPoint), design::Color::accentFill());
    // Its white label, and "Create New Command" in the accent, read at 4.5:1 or more on the pixels.
    const QRect labelArea(list->viewport()->mapTo(host.get(), label.topLeft()), label.size());
    EXPECT_GE(testing::drawnContrast(image.convertToFormat(QImage::Format_ARGB32), labelArea).drawn, 4.5);
    const QRect footer(palette->footerButton()->mapTo(host.get(), QPoint(0, 0)), palette->footerButton()->size());
    const auto create = testing::drawnContrast(image.convertToFormat(QImage::Format_ARGB32), footer);
    EXPECT_GE(create.drawn, 4.5) << "on " << create.background.name().toStdString();

    // The history row is highlighted in the accent colour at 0.2 over the card.
    key(*palette, Qt::Key_Down);
    QApplication::processEvents();
    const QImage second = host->grab().toImage();
    const QRect historyRect = list->visualRect(palette->model().index(palette->model().rowOfPosition(1)));
    const QColor history = second.pixelColor(list->viewport()->mapTo(host.get(), historyRect.topLeft() + QPoint(4, 4)));
    const QColor card0 = design::Color::windowBackground();
    const QColor accent = design::Color::accentBlue();
    // A colour drawn at 0.2 keeps 0.8 of what lies beneath. A card channel of 250 under an accent
    // channel of 50 gives 200 + 10 = 210. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(history.blue(), card0.blue() * 0.8 + accent.blue() * 0.2, 2);
    EXPECT_NEAR(history.red(), card0.red() * 0.8 + accent.red() * 0.2, 2);
}

TEST_F(CommandPaletteViewTest, InASmallWindowTheCardKeepsAMarginAndItsListScrolls) {
    for (int i = 0; i < 12; ++i) savedAt("Command " + std::to_string(i), "echo " + std::to_string(i), i);
    // Made small before the palette opens, so its first layout already has to fit.
    host->resize(640, 420);
    auto palette = openPalette();
    QApplication::processEvents();
    const QRect card = palette->card()->geometry();
    const QRect inside = host->rect().adjusted(CommandPaletteView::cardMargin, CommandPaletteView::cardMargin,
                                               -CommandPaletteView::cardMargin, -CommandPaletteView::cardMargin);
    EXPECT_TRUE(inside.contains(card)) << card.y() << "+" << card.height();
    // "Create New Command" is in the window, and the rows that do not fit are reached by scrolling.
    const QRect footer(palette->footerButton()->mapTo(host.get(), QPoint(0, 0)), palette->footerButton()->size());
    EXPECT_TRUE(host->rect().contains(footer));
    // A scroll bar's maximum is above zero only when the rows are taller than the visible part of
    // the list.
    EXPECT_GT(palette->resultsList()->verticalScrollBar()->maximum(), 0);

    // A window too narrow for the card's width narrows the card.
    host->resize(500, 420);
    QApplication::processEvents();
    EXPECT_EQ(palette->card()->geometry().width(), 500 - 2 * CommandPaletteView::cardMargin);
}

} // namespace
} // namespace runyard::test
