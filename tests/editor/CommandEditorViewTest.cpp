// The editor dialog driven with real keys and clicks over a real application state and catalogue.
#include <QApplication>
#include <QCheckBox>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include "Runyard/design/widgets/CommandIcon.h"
#include "Runyard/editor/CommandEditorView.h"
#include "Runyard/editor/EnvironmentVariablesEditor.h"
#include "Runyard/editor/IconPicker.h"
#include "tests/gui_support/EventCounter.h"
#include "tests/gui_support/GuiStateTest.h"

namespace runyard::test {
namespace {

using editor::CommandEditorView;

// Shared steps for the tests below. openEditor() starts an editor the way an edit begins,
// messages() reads the validation texts a user would see, and closed() waits until the dialog is
// gone.
class CommandEditorViewTest : public GuiStateTest {
  protected:
    // Passing nullopt opens the editor for a new command. The returned QPointer becomes null once
    // the dialog is destroyed, which is what closed() relies on; a plain pointer would dangle
    // after Save, Delete or Escape.
    QPointer<CommandEditorView> openEditor(std::optional<CommandConfig> command) {
        // The state is told first that the editor is visible. Without this the later checks that
        // isCommandEditorVisible() is false after closing would prove nothing.
        state->setCommandBeingEdited(command);
        state->setCommandEditorVisible(true);
        host->show();
        auto* editor = new CommandEditorView(*state, command, host.get());
        // open() returns at once, unlike exec(), so the test itself can go on to send keys and
        // clicks.
        editor->open();
        return editor;
    }
    // Gives an empty list while the section is hidden, even if labels remain inside it.
    // isVisibleTo() asks whether the section would show if the editor did, so the answer does not
    // depend on the window being on screen yet.
    static QStringList messages(CommandEditorView& editor) {
        QStringList texts;
        if (!editor.messagesSection()->isVisibleTo(&editor)) return texts;
        for (QLabel* label : editor.messagesSection()->findChildren<QLabel*>("validationMessage"))
            texts << label->text();
        return texts;
    }
    // Waits for destruction, not just hiding. qWaitFor() keeps events running, so a deferred
    // deletion can take place, and it returns false if the editor still exists after 10 seconds.
    static bool closed(const QPointer<CommandEditorView>& editor) {
        return QTest::qWaitFor([&] { return editor.isNull(); }, 10000);
    }
};

TEST_F(CommandEditorViewTest, NewCommandIsCheckedWhileTypingAndCreatedInTheCatalogue) {
    auto editor = openEditor(std::nullopt);
    EXPECT_EQ(editor->size(), QSize(500, 680));
    EXPECT_EQ(editor->titleLabel()->text(), "New Command");
    EXPECT_EQ(editor->saveButton()->text(), "Create");
    EXPECT_EQ(editor->deleteButton(), nullptr);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_TRUE(messages(*editor).isEmpty()); // nothing checked before the first change
    EXPECT_EQ(editor->directoryField()->text(), "~");

    // One letter is a first change and fills the name. The directory already holds "~", so the
    // command is the only field left to complain about.
    QTest::keyClicks(editor->nameField(), "W");
    EXPECT_EQ(messages(*editor), QStringList{"Command is required"});
    QTest::keyClicks(editor->nameField(), "eb");
    editor->commandField()->setFocus();
    QTest::keyClicks(editor->commandField(), "npm run dev");
    EXPECT_TRUE(messages(*editor).isEmpty());
    // The text names the choice, which is still automatic, while the preview shows what that
    // choice resolves to: "npm run dev" gives the npm type.
    EXPECT_EQ(editor->iconText()->text(), "Auto-Detect");
    EXPECT_EQ(editor->iconPreview()->commandType(), design::CommandType::npm);
    ASSERT_TRUE(editor->saveButton()->isEnabled());

    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(editor));
    EXPECT_FALSE(state->isCommandEditorVisible());
    const auto stored = storedCommands();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "Web");
    EXPECT_EQ(stored[0].command, "npm run dev");
    EXPECT_EQ(stored[0].workingDirectory, "~");
    // A pre-command that was never typed is stored as no value, not as an empty string.
    EXPECT_FALSE(stored[0].preCommand);
    EXPECT_EQ(stored[0].restartDelaySeconds, 5);
    // The list in memory and the stored records must agree in full, not just both hold one
    // command.
    EXPECT_EQ(state->savedCommands(), stored);
}

TEST_F(CommandEditorViewTest, TheFirstEmptyRequiredFieldHasTheFocusOnOpening) {
    auto created = openEditor(std::nullopt);
    // The dialog's own focusWidget() is asked here, not QApplication's, so the window has to be
    // visible but need not be the active one.
    ASSERT_TRUE(waitFor([&] { return created->isVisible(); }));
    ASSERT_EQ(created->focusWidget(), created->nameField()); // where typing goes
    QTest::keyClicks(created->focusWidget(), "abc");
    EXPECT_EQ(created->nameField()->text(), "abc");
    // The first editor is dismissed and waited for, so that the second one opens with no other
    // dialog above the host.
    created->reject();
    ASSERT_TRUE(closed(created));

    CommandConfig command = save("api", "npm start");
    // Only the copy handed to the editor loses its command. The name is filled, so the first empty
    // required field is now the second one.
    command.command = "";
    auto edited = openEditor(command);
    ASSERT_TRUE(waitFor([&] { return edited->isVisible(); }));
    EXPECT_EQ(edited->focusWidget(), edited->commandField());
}

// Tab walks the sheet's controls top to bottom and, within a row, left to right; Shift+Tab walks the
// same stops backwards. Controls in the scrolling form are placed as if it were not scrolled.
TEST_F(CommandEditorViewTest, TabVisitsTheFieldsInTheOrderTheyAreShown) {
    // Automatic restart brings the delay field into view and a variable adds a row of its own, so
    // the walk covers controls that a plain command would not show.
    CommandConfig command = save("api", "npm start");
    command.autoRestart = true;
    command.environmentVariables = {{"PORT", "3000"}};
    auto editor = openEditor(command);
    // QApplication::focusWidget() is null while no window of the application is active, and the
    // walk below reads it after each key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    editor->variablesEditor()->findChild<QLineEdit*>("newVariableKey")->setText("KEY"); // enables the add button
    auto* scroll = editor->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Gives a widget's place in the editor's coordinates. For a widget in the form this is its
    // place in the form's content plus the scroll area's own place: at y 700 in the content of an
    // area that starts at y 60 it counts as y 760, however far the form is scrolled.
    auto placeOf = [&](QWidget* widget) {
        if (scroll->widget()->isAncestorOf(widget))
            return QRect(widget->mapTo(scroll->widget(), QPoint(0, 0)) + scroll->mapTo(editor.data(), QPoint(0, 0)),
                         widget->size());
        return QRect(widget->mapTo(editor.data(), QPoint(0, 0)), widget->size());
    };
    // Below the scrolling form comes after everything in it, whatever its height.
    auto belowForm = [&](QWidget* widget) { return !scroll->isAncestorOf(widget) && placeOf(widget).top() > scroll->y(); };
    // Reading order for two widgets. Those that overlap vertically are one row and are ordered by
    // their left edges: y 100 to 119 and y 105 to 125 share a row, while y 100 to 119 comes before
    // y 130 to 149 whatever the left edges are.
    auto before = [&](QWidget* a, QWidget* b) {
        // This has to be settled before places are compared. The unscrolled form can be taller
        // than its visible part, so a field near its end may get a larger y than the buttons under
        // the form.
        if (belowForm(a) != belowForm(b)) return belowForm(b);
        const QRect ra = placeOf(a), rb = placeOf(b);
        if (ra.bottom() < rb.top()) return true;
        if (rb.bottom() < ra.top()) return false;
        return ra.left() < rb.left();
    };
    // Presses one key from the name field until the focus is back there, and returns the stops in
    // between without the name field itself. The limit of 40 presses ends the loop if the focus
    // never comes round.
    auto walk = [&](int key) {
        std::vector<QWidget*> visited;
        editor->nameField()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
            QWidget* now = QApplication::focusWidget();
            // The form scrolls to the field Tab reached, also when Tab comes in from the buttons below it.
            if (now && scroll->widget()->isAncestorOf(now)) {
                // Mapped to the viewport, so here the current scroll position does count, in
                // contrast to placeOf(). The whole field must be inside the visible part, not just
                // an edge of it.
                const QRect shown(now->mapTo(scroll->viewport(), QPoint(0, 0)), now->size());
                EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << now->objectName().toStdString();
            }
            if (now == editor->nameField()) break;
            visited.push_back(now);
        }
        return visited;
    };
    const std::vector<QWidget*> forward = walk(Qt::Key_Tab);
    ASSERT_FALSE(forward.empty());
    // The walk leaves out its starting point, so the name field is put back in front to have the
    // step from it to the first stop checked too.
    std::vector<QWidget*> stops{editor->nameField()};
    stops.insert(stops.end(), forward.begin(), forward.end());
    auto nameOf = [](QWidget* widget) {
        return widget ? widget->objectName().toStdString() + " (" + widget->metaObject()->className() + ")" : "none";
    };
    // Neighbours are compared one pair at a time, so a failure names the two controls between
    // which the order breaks.
    for (size_t i = 0; i + 1 < stops.size(); ++i)
        EXPECT_TRUE(before(stops[i], stops[i + 1])) << nameOf(stops[i]) << " then " << nameOf(stops[i + 1]);
    // The order check alone would pass if Tab skipped a control, so the ones that must be
    // reachable are looked up by name.
    for (QWidget* expected : std::initializer_list<QWidget*>{
             editor->iconPicker(), editor->directoryField(), editor->browseDirectoryButton(), editor->commandField(),
             editor->preCommandField(), editor->autoRestartToggle(), editor->restartDelayField(),
             editor->deleteButton(), editor->cancelButton(), editor->saveButton()})
        EXPECT_NE(std::find(stops.begin(), stops.end(), expected), stops.end()) << nameOf(expected);
    EXPECT_EQ(std::find(stops.begin(), stops.end(), scroll), stops.end()) << "the form's frame is no stop";

    // Both walks leave out the name field, so they are exact mirrors: forward A, B, C means
    // backward C, B, A, which equals forward once reversed.
    std::vector<QWidget*> backward = walk(Qt::Key_Backtab);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
}

TEST_F(CommandEditorViewTest, MessagesStandInViewAboveTheButtonsWhateverTheFormScroll) {
    auto editor = openEditor(std::nullopt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    // The command is filled first, so that emptying the name again leaves exactly one message to
    // expect.
    QTest::keyClicks(editor->commandField(), "npm start");
    QTest::keyClicks(editor->nameField(), "x");
    QTest::keyClick(editor->nameField(), Qt::Key_Backspace);
    ASSERT_EQ(messages(*editor), QStringList{"Name is required"});
    QWidget* section = editor->messagesSection();
    // Follows the parents up to the top-level window. A scroll area anywhere among them could move
    // the messages out of sight.
    for (QWidget* up = section; up; up = up->parentWidget())
        EXPECT_EQ(qobject_cast<QScrollArea*>(up), nullptr) << "the messages scroll with the form";
    // In the editor's coordinates the section must lie wholly inside the dialog and end above the
    // top edge of the Save button.
    const QRect inEditor(section->mapTo(editor.data(), QPoint(0, 0)), section->size());
    EXPECT_TRUE(editor->rect().contains(inEditor));
    EXPECT_LT(inEditor.bottom(), editor->saveButton()->mapTo(editor.data(), QPoint(0, 0)).y());
}

TEST_F(CommandEditorViewTest, BlankNamesKeepSaveDisabledAndReturnDoesNothing) {
    auto editor = openEditor(std::nullopt);
    editor->nameField()->setFocus();
    // No-break spaces around a plain space: text that is not empty but still counts as blank, so a
    // bare isEmpty() test would let this name through.
    QTest::keyClicks(editor->nameField(), QString::fromUtf8("\u00a0 \u00a0"));
    editor->commandField()->setFocus();
    QTest::keyClicks(editor->commandField(), "ls");
    EXPECT_EQ(messages(*editor), QStringList{"Name is required"});
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    editor->nameField()->setFocus();
    // Return in a line field can trigger a dialog's default action. With an incomplete form it
    // must neither save nor close.
    QTest::keyClick(editor->nameField(), Qt::Key_Return);
    EXPECT_FALSE(editor.isNull());
    // Checked as well as the pointer, because a dialog that was closed but not yet destroyed would
    // still pass the line above.
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(storedCommands().empty());
}

TEST_F(CommandEditorViewTest, EditingKeepsUntouchedTextsAndTheCurrentRecord) {
    // The no-break space and the final line break are the traps here. A text document's
    // toPlainText() turns no-break spaces into plain ones, so writing back what the field returns
    // would alter a command the user never touched.
    CommandConfig original = command("Server", "run\u00a0server --flag\n");
    original.preCommand = "git\u00a0pull";
    original.sortOrder = 4;
    original.customIconType = "noSuchType";
    // More than 32 bits can hold, so the value would come back changed if any step between record,
    // field and record narrowed it.
    original.restartDelaySeconds = 9000000000LL;
    original.autoRestart = true;
    original = save(original);
    // The command ran after the editor was opened on an older copy.
    CommandConfig ran = original;
    // The newer run time goes into both the state's list and the catalogue, while the editor below
    // is opened with the older copy.
    ran.lastRunAt = platform::now();
    state->modifySavedCommands([&](auto& list) { list[0] = ran; });
    openCatalogue()->write([&](db::Connection& c) { ran.update(c); });

    auto editor = openEditor(original);
    EXPECT_EQ(editor->titleLabel()->text(), "Edit Command");
    EXPECT_EQ(editor->saveButton()->text(), "Save");
    ASSERT_NE(editor->deleteButton(), nullptr);
    EXPECT_EQ(editor->iconText()->text(), "Auto-Detect"); // unknown stored type: detection shows
    EXPECT_TRUE(editor->restartDelayRow()->isVisibleTo(editor));
    // The field shows the number with group separators, yet the same plain number must be stored
    // at the end.
    EXPECT_EQ(editor->restartDelayField()->text(), "9,000,000,000");

    editor->nameField()->setFocus();
    // Selecting all makes the typed text replace the old name instead of being added to it.
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), "Renamed");
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(editor));

    const auto stored = storedCommands();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "Renamed");
    EXPECT_EQ(stored[0].command, "run\u00a0server --flag\n");
    EXPECT_EQ(stored[0].preCommand, std::optional<std::string>("git\u00a0pull"));
    // The picker shows this unknown type as automatic detection, but saving must not turn that
    // display into a choice and erase the stored text.
    EXPECT_EQ(stored[0].customIconType, std::optional<std::string>("noSuchType"));
    EXPECT_EQ(stored[0].restartDelaySeconds, 9000000000LL);
    EXPECT_EQ(stored[0].sortOrder, 4);
    // The run time must come from the current record. Taking it from the copy the editor was
    // opened with would undo the run recorded in between.
    EXPECT_EQ(stored[0].lastRunAt, ran.lastRunAt);
    EXPECT_EQ(stored[0].createdAt, original.createdAt);
}

// A one-line field keeps 32,767 characters unless told otherwise: a longer stored name would be saved
// cut at the first keystroke in it, and a longer pasted value cut as it is added.
TEST_F(CommandEditorViewTest, LongNamesAndValuesAreKeptWholeWhenEdited) {
    const std::string longName(40000, 'n');
    auto editor = openEditor(save(command(longName, "npm run dev")));
    auto* value = editor->findChild<QLineEdit*>(QStringLiteral("newVariableValue"));
    ASSERT_NE(value, nullptr);
    // insert() is bound by the field's maximum length just as a paste is, so the size check that
    // follows shows whether the limit was raised for this field.
    value->insert(QString(40000, 'v'));
    EXPECT_EQ(value->text().size(), 40000);

    editor->nameField()->setFocus();
    // Moves the cursor to the end without selecting, so the "x" is appended and does not replace
    // the name.
    editor->nameField()->end(false);
    QTest::keyClicks(editor->nameField(), "x");
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(editor));
    const auto stored = storedCommands();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name.size(), longName.size() + 1);
    // Compared inside EXPECT_TRUE, so a failure does not print two texts of 40,001 characters
    // each.
    EXPECT_TRUE(stored[0].name == longName + "x");
}

TEST_F(CommandEditorViewTest, RestartDelayTakesAnySixtyFourBitNumberAndNothingElse) {
    auto editor = openEditor(std::nullopt);
    EXPECT_FALSE(editor->restartDelayRow()->isVisibleTo(editor));
    // The click goes near the left edge because a check box reacts only over its indicator and
    // label. The default target, the middle of the widget, can miss both when the row is wide.
    QTest::mouseClick(editor->autoRestartToggle(), Qt::LeftButton, {}, QPoint(5, editor->autoRestartToggle()->height() / 2));
    ASSERT_TRUE(editor->autoRestartToggle()->isChecked());
    EXPECT_TRUE(editor->restartDelayRow()->isVisibleTo(editor));

    QLineEdit* delay = editor->restartDelayField();
    delay->setFocus();
    delay->selectAll();
    // This is 2^63 - 1, the largest value the signed 64-bit delay can hold.
    QTest::keyClicks(delay, "9223372036854775807");
    EXPECT_EQ(editor->form().restartDelaySeconds, INT64_MAX);
    QTest::keyClicks(delay, "0"); // one digit more would overflow: refused
    EXPECT_EQ(editor->form().restartDelaySeconds, INT64_MAX);
    delay->selectAll();
    // Letters are refused even though all the text is selected, so the form keeps the last valid
    // number instead of falling to zero.
    QTest::keyClicks(delay, "abc");
    EXPECT_EQ(editor->form().restartDelaySeconds, INT64_MAX);
    delay->selectAll();
    // A minus sign is accepted, and a negative delay reaches the form as it was typed.
    QTest::keyClicks(delay, "-3");
    EXPECT_EQ(editor->form().restartDelaySeconds, -3);

    // Turned off again, the value is kept and saved.
    QTest::mouseClick(editor->autoRestartToggle(), Qt::LeftButton, {}, QPoint(5, editor->autoRestartToggle()->height() / 2));
    EXPECT_FALSE(editor->restartDelayRow()->isVisibleTo(editor));
    editor->nameField()->setFocus();
    QTest::keyClicks(editor->nameField(), "n");
    editor->commandField()->setFocus();
    QTest::keyClicks(editor->commandField(), "c");
    // Saves by a direct call instead of a click. The delay row is hidden at this point, and its
    // value must still go into the record.
    editor->save();
    ASSERT_TRUE(closed(editor));
    ASSERT_EQ(storedCommands().size(), 1u);
    EXPECT_EQ(storedCommands()[0].restartDelaySeconds, -3);
    EXPECT_FALSE(storedCommands()[0].autoRestart);
}

TEST_F(CommandEditorViewTest, OpeningImportsTheFoldersEnvFilesOnceAndCancelDiscards) {
    // B stands in both files. The later file wins, so the form gets A=1 and B=2, and the notice
    // counts the 2 resulting variables, not the 3 lines read.
    writeFile(env.root() / "work" / ".env", "A=1\nB=1\n");
    writeFile(env.root() / "work" / ".env.local", "B=2\n");
    const CommandConfig saved = save(command("Api", "node api.js"));

    auto editor = openEditor(saved);
    EXPECT_TRUE(editor->didAutoImportEnv());
    EXPECT_EQ(editor->form().environmentVariables, (EnvironmentVariables{{"A", "1"}, {"B", "2"}}));
    EXPECT_EQ(editor->variablesEditor()->importNotice(), std::optional<QString>("Imported 2 variables from .env"));
    EXPECT_TRUE(editor->variablesEditor()->noticeLabel()->isVisibleTo(editor));

    // After one import nothing more is imported, also with every variable removed.
    editor->variablesEditor()->removeVariable("A");
    editor->variablesEditor()->removeVariable("B");
    writeFile(env.root() / "other" / ".env", "C=3\n");
    editor->handleDirectorySelection(QString::fromStdString((env.root() / "other").string()));
    EXPECT_TRUE(editor->form().environmentVariables.empty());

    // Escape rejects the dialog. The imported variables lived only in its form, so the stored
    // command must still have none.
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(closed(editor));
    EXPECT_FALSE(state->isCommandEditorVisible());
    EXPECT_TRUE(storedCommands()[0].environmentVariables.empty());
}

TEST_F(CommandEditorViewTest, TypingADirectoryImportsOnlyWhenTypingEnds) {
    writeFile(env.root() / "proj" / ".env", "PORT=1\n");
    auto editor = openEditor(std::nullopt);
    QLineEdit* field = editor->directoryField();
    field->setFocus();
    field->selectAll();
    // The path passes through other existing folders while it is typed, such as env.root() itself.
    // An import at each key could use up the single automatic import on one of those.
    QTest::keyClicks(field, QString::fromStdString((env.root() / "proj").string()));
    EXPECT_FALSE(editor->didAutoImportEnv()); // not per keystroke
    EXPECT_TRUE(messages(*editor).contains("Name is required")); // validation is per keystroke
    // Return ends the editing of the field and so starts the import. The name and command are
    // still empty, so the same key must not save.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(editor->didAutoImportEnv());
    EXPECT_EQ(editor->form().environmentVariables, (EnvironmentVariables{{"PORT", "1"}}));
    EXPECT_FALSE(editor.isNull()); // Return with an incomplete form does not close the sheet
}

TEST_F(CommandEditorViewTest, BrowseChoosesTheFolderThroughTheDialogService) {
    writeFile(env.root() / "picked" / ".env", "X=1\n");
    auto editor = openEditor(std::nullopt);
    // No answer is queued yet, so the request stays pending and can be inspected before it is
    // answered.
    QTest::mouseClick(editor->browseDirectoryButton(), Qt::LeftButton);
    ASSERT_EQ(fakes.dialogs.pendingFiles.size(), 1u);
    EXPECT_EQ(fakes.dialogs.pendingFiles[0].kind, testing::FakeDialogs::PendingFile::Kind::Directory);
    fakes.dialogs.answerFile(std::nullopt); // cancelled: nothing changes
    EXPECT_EQ(editor->directoryField()->text(), "~");

    const QString picked = QString::fromStdString((env.root() / "picked").string());
    // This time the answer is queued before the click, so the choice has been applied by the time
    // mouseClick() returns.
    fakes.dialogs.fileAnswers.push_back(picked);
    QTest::mouseClick(editor->browseDirectoryButton(), Qt::LeftButton);
    EXPECT_EQ(editor->directoryField()->text(), picked);
    EXPECT_EQ(editor->form().workingDirectory, picked);
    EXPECT_EQ(editor->form().environmentVariables, (EnvironmentVariables{{"X", "1"}}));
}

TEST_F(CommandEditorViewTest, DeleteRemovesTheCommandItWasOpenedWith) {
    const CommandConfig saved = save(command("Gone", "true"));
    auto editor = openEditor(saved);
    editor->nameField()->setFocus();
    // Leaves an unsaved change in the form. Delete must still remove the stored command and must
    // not save the new name on the way.
    QTest::keyClicks(editor->nameField(), "edited");
    QTest::mouseClick(editor->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(editor));
    EXPECT_TRUE(storedCommands().empty());
    EXPECT_TRUE(state->savedCommands().empty());
}

// Saving merges three versions: the record as opened, the form and the stored record. The command
// is "npm start" both as opened and in the form, so the stored "echo tool-edit" stays; the name
// differs from the opened one in the form and in the store, so the form's "Renamed" is kept.
TEST_F(CommandEditorViewTest, SavingKeepsWhatTheToolChangedMeanwhile) {
    CommandConfig original = command("Server", "npm start");
    original.environmentVariables = {{"PORT", "3000"}};
    original = save(original);
    auto editor = openEditor(original);

    // The tool edits the stored record through a connection of its own while the editor is open.
    CommandConfig byTool = original;
    byTool.name = "tool-name";
    byTool.command = "echo tool-edit";
    byTool.workingDirectory = "/var";
    byTool.autoRestart = true;
    // Only the catalogue is written here and the test leaves the state's list alone, so a save
    // based on that list would put the old command and directory back.
    openCatalogue()->write([&](db::Connection& c) { byTool.update(c); });

    // The user changes only the name (changed in both places) and the pre-command.
    editor->nameField()->setFocus();
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), "Renamed");
    editor->preCommandField()->setFocus();
    QTest::keyClicks(editor->preCommandField(), "git pull");
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(editor));

    const auto stored = storedCommands();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "Renamed");              // the editor's value wins where both changed
    EXPECT_EQ(stored[0].command, "echo tool-edit");    // the tool's edits stay
    EXPECT_EQ(stored[0].workingDirectory, "/var");
    EXPECT_TRUE(stored[0].autoRestart);
    EXPECT_EQ(stored[0].preCommand, std::optional<std::string>("git pull"));
    // Neither side changed the variables, so the merge must leave them as they were.
    EXPECT_EQ(stored[0].environmentVariables, original.environmentVariables);
    EXPECT_EQ(state->savedCommands(), stored); // and the list shows the merged record
}

TEST_F(CommandEditorViewTest, AFailedSaveIsShownAndTheListKeepsTheStoredCommand) {
    // In the list but not in the catalogue: the update of its row fails.
    CommandConfig phantom = command("Phantom", "sleep 1");
    // Added to the state's list only. The editor opens on it as on any other command, and the
    // failure first appears when the record is written.
    state->modifySavedCommands([&](auto& list) { list.push_back(phantom); });
    auto editor = openEditor(phantom);
    editor->nameField()->setFocus();
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), "Typed");
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(editor)); // the sheet closes; the main window's error tells what failed
    // The dialog can be gone before the write has finished, so the error is read only after
    // pending writes are done.
    state->waitForCatalogueWrites();
    ASSERT_TRUE(state->alertError().has_value());
    EXPECT_EQ(state->alertError()->kind(), AppError::Kind::databaseError);
    ASSERT_EQ(state->savedCommands().size(), 1u);
    // The typed name must not remain in the list, since it was never stored.
    EXPECT_EQ(state->savedCommands()[0].name, "Phantom");
}

TEST_F(CommandEditorViewTest, IconPickerOffersAutoDetectThenTheCategories) {
    auto editor = openEditor(std::nullopt);
    editor::IconPicker* picker = editor->iconPicker();
    EXPECT_EQ(picker->itemText(0), "Auto-Detect");
    EXPECT_EQ(picker->itemText(1), "Languages & Runtimes");
    EXPECT_EQ(picker->findText("Generic"), -1);
    // Looked up by text, so the test does not depend on how many entries come before it. Being
    // greater than 1 places it after the first category's heading.
    const int node = picker->findText("Node.js");
    ASSERT_GT(node, 1);
    picker->setCurrentIndex(node);
    // The form holds the type's identifier, while the picker and the icon text show its label.
    EXPECT_EQ(editor->form().customIconType, std::optional<QString>("node"));
    EXPECT_EQ(editor->iconText()->text(), "Node.js");
    picker->setCurrentIndex(0);
    // Entry 0 clears the choice altogether; it is not stored as a type of its own.
    EXPECT_FALSE(editor->form().customIconType);
    EXPECT_EQ(editor->iconText()->text(), "Auto-Detect");
}

TEST_F(CommandEditorViewTest, ALongCommandOpensAtItsFullHeightAndTypingNeverResizesTheField) {
    // Opens an editor on the given text, types two characters at its end and returns the height
    // the field had on opening, so that several texts can be compared.
    const auto fieldHeight = [&](const std::string& text) {
        CommandConfig command;
        command.name = "long";
        command.command = text;
        command.workingDirectory = "~";
        auto editor = openEditor(command);
        // EXPECT is used because the lambda returns a value, and the ASSERT macros work only in
        // functions that return void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
        // Lets resizes still queued from the opening run first, so the height read next is settled
        // and the counter sees only what typing causes.
        QApplication::processEvents();
        QPlainTextEdit* field = editor->commandField();
        const int opened = field->height();
        EventCounter resizes(field, QEvent::Resize); // one can lay the whole text out again
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, "xy");
        QApplication::processEvents();
        EXPECT_EQ(resizes.count, 0) << text.size() << " characters";
        EXPECT_EQ(field->height(), opened);
        editor->reject();
        return opened;
    };
    const int oneLine = fieldHeight("npm run dev");
    // Seven line breaks make eight lines. The far longer texts below must reach this same height,
    // which makes it the field's maximum.
    const int eightLines = fieldHeight("a\nb\nc\nd\ne\nf\ng\nh");
    EXPECT_GT(eightLines, oneLine);
    // One word far longer than the field's lines: the field grows to its most lines at once, whether the
    // text is too long to be measured for it or is measured at the width the field is shown at.
    EXPECT_EQ(fieldHeight("echo " + std::string(20000, 'a')), eightLines);
    EXPECT_EQ(fieldHeight("echo " + std::string(3000, 'a')), eightLines);
}

TEST_F(CommandEditorViewTest, ALongOneLineTextIsLaidOutOnlyAtTheWidthItIsShownAt) {
    // A layout of a text field's whole text that a change of the field's width throws away before it is
    // shown: for a command at the system's argument limit each is a long stall of the opening.
    EventCounter wasted(qApp, QEvent::Resize, [](QObject* receiver, QEvent* event) {
        // The resize may be sent to the text field or to its viewport, whose parent is the field.
        // Events for the field's other children are dropped two lines further on.
        auto* field = qobject_cast<QPlainTextEdit*>(receiver);
        if (!field && receiver->parent()) field = qobject_cast<QPlainTextEdit*>(receiver->parent());
        if (!field || (receiver != field && receiver != field->viewport())) return false;
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Counts a width change only if the long text already has lines laid out, as those are
        // then thrown away. Each text has 5 + 20,000 characters and characterCount() adds one for
        // the final paragraph separator, so 20,006 passes the limit and short fields do not.
        return resize->oldSize().width() != resize->size().width() && field->document()->characterCount() > 20000 &&
               field->document()->firstBlock().layout()->lineCount() > 0;
    });
    CommandConfig original = command("long", "echo " + std::string(20000, 'a'));
    original.preCommand = "true " + std::string(20000, 'b');
    original = save(original);
    auto editor = openEditor(original);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    QApplication::processEvents();
    EXPECT_EQ(wasted.count, 0);

    // What is shown, edited and undone is the stored text.
    for (QPlainTextEdit* field : {editor->commandField(), editor->preCommandField()}) {
        // A text without line breaks must stay one block, so nothing was inserted to make the
        // layout cheaper.
        EXPECT_EQ(field->document()->blockCount(), 1);
        // Filling the field must not be an undo step, or the user's first undo could take away the
        // stored text.
        EXPECT_FALSE(field->document()->isUndoAvailable());
        EXPECT_EQ(field->textCursor().position(), 0);
    }
    QPlainTextEdit* field = editor->commandField();
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, "xy");
    EXPECT_EQ(field->toPlainText().toStdString(), original.command + "xy");
    // Letters typed in a row form a single undo step, so one undo removes both and leaves nothing
    // further to undo.
    field->undo();
    EXPECT_EQ(field->toPlainText().toStdString(), original.command);
    EXPECT_FALSE(field->document()->isUndoAvailable());
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(closed(editor));
    const auto stored = storedCommands();
    ASSERT_EQ(stored.size(), 1u);
    // After the undo the record must match the original exactly, including the pre-command that
    // was only displayed.
    EXPECT_EQ(stored[0].command, original.command);
    EXPECT_EQ(stored[0].preCommand, original.preCommand);
}

} // namespace
} // namespace runyard::test
