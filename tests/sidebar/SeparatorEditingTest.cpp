// Renaming a separator in place: the label field, its commit and cancel, and what happens to a typed
// label when editing ends in other ways or the rows change under it.
#include <QMenu>

#include "Runyard/sidebar/SeparatorLabelEditor.h"
#include "tests/sidebar/SidebarTestSupport.h"

namespace runyard::test {
namespace {

class SeparatorEditingTest : public SidebarTest {
  protected:
    // Starts editing and waits until the field has the keyboard focus (0.1 s later).
    sidebar::SeparatorLabelEditor* edit(const Uuid& id) {
        // The field is expected as soon as this call returns; only its focus comes later.
        state->beginEditingSeparator(id);
        auto* editor = list().labelEditor();
        // A helper that returns a value cannot use ASSERT, so it records the failure and returns
        // null for the caller to deal with.
        EXPECT_NE(editor, nullptr);
        if (!editor) return nullptr;
        // Tests that end the editing by moving the focus away depend on this wait: a field without
        // the focus has none to lose.
        EXPECT_TRUE(waitFor([&] { return view->focusWidget() == editor; }, 5000));
        return editor;
    }
    // The separator must still exist, as the lookup is dereferenced unchecked; after a deletion,
    // look at the stored names instead.
    std::string label(const Uuid& id) { return state->separator(id)->label; }
    void type(QWidget* widget, const QString& text) {
        for (QChar c : text)
            QTest::keyClick(widget, c.toLatin1());
    }
};

// The cases share one separator and run in order, each starting from the label the one before
// stored. "unchanged" relies on the markup case just ahead of it, and the Escape check at the end
// expects that same label.
TEST_F(SeparatorEditingTest, ReturnCommitsTheTrimmedLabelAndEscapeKeepsTheOldOne) {
    auto tools = separator("Tools");
    entry("api");
    makeView();
    view->activateWindow();

    struct Case {
        const char* name;
        QString typed;
        std::string stored;
    } cases[] = {
        {"plain", "Servers", "Servers"},
        {"blanks around", "  Web  ", "Web"},
        {"blanks only", "   ", "Category"},
        {"markup kept as text", "<b>x</b> & y", "<b>x</b> & y"},
        {"unchanged", "<b>x</b> & y", "<b>x</b> & y"},
    };
    for (const auto& c : cases) {
        auto* editor = edit(tools);
        ASSERT_NE(editor, nullptr);
        // Replaces the whole text, so what the field held at the start does not matter.
        editor->setText(c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // Read straight after the key press with no waiting: the commit, the end of editing and
        // the removal of the field must all be done by the time the key is handled.
        EXPECT_EQ(label(tools), c.stored) << c.name;
        EXPECT_FALSE(state->editingSeparatorId()) << c.name;
        EXPECT_EQ(list().labelEditor(), nullptr) << c.name;
        // Separators are listed with a leading "#", and this one was made first. The stored list
        // has to follow the commit as well as the state in memory.
        EXPECT_EQ(storedNames().front(), "#" + c.stored) << c.name;
    }

    auto* editor = edit(tools);
    editor->setText("Thrown away");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(label(tools), "<b>x</b> & y");
    EXPECT_FALSE(state->editingSeparatorId());
}

TEST_F(SeparatorEditingTest, EditingEndingElsewhereCommitsTheTypedLabelButADeletionLosesIt) {
    auto a = separator("A");
    auto b = separator("B");
    auto api = entry("api");
    makeView();

    // Focus moving away commits, as Return does.
    auto* editor = edit(a);
    editor->setText("Moved away");
    // Any other widget taking the focus would do; the list is the nearest one.
    list().setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(label(a), "Moved away");
    EXPECT_FALSE(state->editingSeparatorId());

    // Editing another separator commits the first one's typed label.
    editor = edit(a);
    editor->setText("Typed A");
    // Calls the state directly instead of `edit`, so the checks see the moment of the switch.
    // Committing A must not clear the id that now names B.
    state->beginEditingSeparator(b);
    EXPECT_EQ(label(a), "Typed A");
    EXPECT_EQ(state->editingSeparatorId(), b);
    ASSERT_NE(list().labelEditor(), nullptr);
    EXPECT_EQ(list().labelEditor()->text(), "B");

    // Someone else ending the editing commits too.
    list().labelEditor()->setText("Typed B");
    // Only the id is cleared here, with no key press and no wait for focus, so the commit has to
    // come from the change of state itself.
    state->setEditingSeparatorId(std::nullopt);
    EXPECT_EQ(label(b), "Typed B");

    // Deleting the separator being edited ends the editing without a label to keep.
    editor = edit(a);
    editor->setText("Lost");
    state->deleteSeparator(a);
    EXPECT_FALSE(state->editingSeparatorId());
    EXPECT_EQ(list().labelEditor(), nullptr);
    // Neither A nor the text typed for it is left in the stored list, while B keeps its committed
    // label.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"#Typed B", "api"}));
    (void)api;
}

TEST_F(SeparatorEditingTest, TheFieldSurvivesChangesOfTheRows) {
    auto tools = separator("Tools");
    auto a = entry("api");
    makeView();
    // The pointer is kept to prove later that the same field lived through the changes, not a new
    // one filled with the same text.
    auto* editor = edit(tools);
    editor->setText("Half typed");

    // Rows change under the field: a status, a new entry, a move.
    a->setStatus(ProcessStatus::crashed(2));
    auto b = entry("worker");
    // Puts the worker ahead of the separator, which pushes the edited row from first to second, so
    // the field has to move with it.
    state->moveSidebarItem(b->id(), tools);
    ASSERT_EQ(shownNames(), (std::vector<std::string>{"worker", "#Tools", "api"}));
    EXPECT_EQ(list().labelEditor(), editor);
    EXPECT_EQ(editor->text(), "Half typed");
    EXPECT_TRUE(editor->isVisible());
    // The row's place is asked for again after the move; a field left at the old position would
    // lie over the worker's row.
    EXPECT_TRUE(rowRect(tools).intersects(editor->geometry()));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(label(tools), "Half typed");
}

TEST_F(SeparatorEditingTest, TheDeferredFocusChecksTheSeparatorIsStillEdited) {
    auto tools = separator("Tools");
    entry("api");
    makeView();
    // Gives the focus a known owner, so the last check can tell whether the deferred step took it
    // away.
    list().setFocus();
    // Not through `edit`, which would wait for the focus and leave no deferred step to outrun.
    state->beginEditingSeparator(tools);
    ASSERT_NE(list().labelEditor(), nullptr);
    state->setEditingSeparatorId(std::nullopt); // ended before the deferred focus
    // Without waiting past the delay, the focus check would pass even if the deferred step were
    // still to come.
    ASSERT_TRUE(waitPastDeferredSteps(sidebar::SidebarListView::labelFocusDelayMs));
    EXPECT_EQ(view->focusWidget(), &list());
    EXPECT_EQ(label(tools), "Tools");
}

TEST_F(SeparatorEditingTest, ANewSeparatorOpensForEditingAboveItsRow) {
    auto a = entry("api");
    auto b = entry("worker");
    makeView();
    QMenu* menu = list().openContextMenu(rowOf(b->id()), QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    QAction* add = nullptr;
    // Actions are found by their visible text, so renaming the entry means changing this string
    // too.
    for (QAction* action : menu->actions())
        if (action->text() == "Add Category Separator Above") add = action;
    ASSERT_NE(add, nullptr);
    add->trigger();
    menu->close();
    // The new separator takes the place just above the row whose menu was opened, under the
    // default label.
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"api", "#Category", "worker"}));
    ASSERT_NE(list().labelEditor(), nullptr);
    EXPECT_TRUE(waitFor([&] { return view->focusWidget() == list().labelEditor(); }, 5000));
    EXPECT_EQ(list().labelEditor()->selectedText(), "Category"); // typing replaces it
    // The keys go in as typing, not through `setText`, so the selection matters: without it the
    // default label would stay in the result.
    QTest::keyClicks(list().labelEditor(), "Backend");
    // The keypad's Enter is a different key code from Return and has to commit as well.
    QTest::keyClick(list().labelEditor(), Qt::Key_Enter);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"api", "#Backend", "worker"}));
    (void)a;
}

TEST_F(SeparatorEditingTest, TheSeparatorMenuChangesTheIconAndDeletes) {
    auto tools = separator("Tools", "folder");
    entry("api");
    makeView();
    // Opens a fresh menu for each choice and walks it by titles split at "/". For "Change
    // Icon/Build" the first part steps into the submenu and the second, being last, is triggered.
    auto choose = [&](const QString& path) {
        QMenu* menu = list().openContextMenu(rowOf(tools), QPoint(10, 10));
        EXPECT_NE(menu, nullptr);
        const QStringList parts = path.split('/');
        QMenu* current = menu;
        for (int i = 0; i < parts.size(); ++i) {
            QAction* found = nullptr;
            for (QAction* action : current->actions())
                if (action->text() == parts[i]) found = action;
            // ASSERT leaves only this lambda, not the test, so the checks after the call still
            // run.
            ASSERT_NE(found, nullptr) << path.toStdString();
            if (i + 1 < parts.size())
                current = found->menu();
            else
                found->trigger();
        }
        menu->close();
    };
    choose("Change Icon/Build");
    // The menu says "Build" but the separator stores the symbol name.
    EXPECT_EQ(state->separator(tools)->icon, std::optional<std::string>("hammer"));
    choose("Change Icon/None");
    // "None" must leave no icon at all, which is not the same as an empty name.
    EXPECT_EQ(state->separator(tools)->icon, std::nullopt);
    choose("Edit Label");
    EXPECT_EQ(state->editingSeparatorId(), tools);
    // Editing is still on from the choice before, so this also deletes a separator while its label
    // is open.
    choose("Delete Separator");
    EXPECT_FALSE(state->separator(tools));
    EXPECT_EQ(storedNames(), std::vector<std::string>{"api"});
}

} // namespace
} // namespace runyard::test
