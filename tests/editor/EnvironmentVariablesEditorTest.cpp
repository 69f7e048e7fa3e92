// The variables editor: adding, replacing and removing rows, chosen and dropped .env files, notices.
#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QApplication>
#include <gtest/gtest.h>

#include "Runyard/editor/EnvironmentVariablesEditor.h"
#include "Runyard/editor/VariablesModel.h"
#include "tests/design/PixelSupport.h"
#include "tests/gui_support/FakeUiServices.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/WaitFor.h"

namespace runyard::editor {
namespace {

using runyard::test::writeFile;

// Shows a real editor at a fixed size, so synthesised clicks, keys and drops go to widgets on
// screen. The browse dialog is answered from `fakes.dialogs`, and files live under the temporary
// root of `env`.
class VariablesEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        editor.resize(460, 300);
        editor.show();
    }
    // Reads the keys from the model in row order, so a test can check the sorting and which row
    // went away; `variables()` is used where only the contents matter.
    QStringList rowKeys() const {
        QStringList keys;
        for (int row = 0; row < editor.model().rowCount(); ++row)
            keys << QString::fromStdString(editor.model().keyAt(row));
        return keys;
    }
    QString file(const char* name, const std::string& text) const {
        return QString::fromStdString(writeFile(env.root() / name, text).string());
    }
    // A drop of these URLs on the component, as a window system would deliver it.
    void drop(const QList<QUrl>& urls) {
        // `mime` and both events can live on the stack because `sendEvent` delivers before it
        // returns. That also lets the drop highlight be checked straight after each event.
        QMimeData mime;
        mime.setUrls(urls);
        const QPointF at(20, 20);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&editor, &enter);
        // The highlight depends on there being URLs, not on their kind: a web address lights it up
        // too, although nothing is imported from it.
        EXPECT_EQ(editor.isDropTargeted(), !urls.isEmpty());
        QDropEvent dropEvent(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&editor, &dropEvent);
        EXPECT_FALSE(editor.isDropTargeted());
    }
    // The dropped file is read after the drop event has returned, so this runs the event loop
    // until a notice shows or 30 seconds pass. A notice left from an earlier drop would end the
    // wait at once, so clear it before dropping again. On a timeout the result is empty and the
    // caller's comparison fails.
    std::optional<QString> noticeAfterDrop() {
        (void)QTest::qWaitFor([&] { return editor.importNotice().has_value(); }, 30000);
        return editor.importNotice();
    }

    // Members are destroyed in reverse order, so the editor goes first, while the fake services
    // and the temporary environment still exist.
    testing::FakeUiServices fakes;
    runyard::test::TempEnvironment env;
    EnvironmentVariablesEditor editor;
};

TEST_F(VariablesEditorTest, AddReplacesExistingKeysAndRowsSortByCharacterCode) {
    EXPECT_FALSE(editor.addButton()->isEnabled());
    // Five additions make four rows: the second "Z" replaces the value 3 with 5. The spaces around
    // " A " are typed on purpose, since keys are kept untrimmed.
    for (const auto& [key, value] : std::vector<std::pair<QString, QString>>{
             {"b", "1"}, {"_x", "2"}, {"Z", "3"}, {" A ", "4"}, {"Z", "5"}}) {
        editor.keyField()->setFocus();
        QTest::keyClicks(editor.keyField(), key);
        QTest::keyClicks(editor.valueField(), value);
        ASSERT_TRUE(editor.addButton()->isEnabled());
        QTest::mouseClick(editor.addButton(), Qt::LeftButton);
        EXPECT_TRUE(editor.keyField()->text().isEmpty());
        EXPECT_TRUE(editor.valueField()->text().isEmpty());
    }
    // Character codes decide the order: space is 32, "Z" 90, "_" 95 and "b" 98. An alphabetical
    // sort that ignores case would put "b" before "Z".
    EXPECT_EQ(rowKeys(), (QStringList{" A ", "Z", "_x", "b"}));
    EXPECT_EQ(editor.variables().at("Z"), "5");
    EXPECT_EQ(editor.variables().at(" A "), "4");

    // A click on a row's minus removes that row.
    const QRect minus = editor.removeButtonRect(1);
    // The click goes to the viewport because the rectangle is in its coordinates.
    QTest::mouseClick(editor.list()->viewport(), Qt::LeftButton, {}, minus.center());
    EXPECT_EQ(rowKeys(), (QStringList{" A ", "_x", "b"}));
}

// "Browse for .env file or drop here", a link in the accent, reads at 4.5:1 or more on the pixels.
TEST_F(VariablesEditorTest, TheBrowseLinkReads) {
    auto* browse = editor.findChild<QPushButton*>("browseEnvFile");
    ASSERT_NE(browse, nullptr);
    // Lets pending layout and paint events run before the pixels are taken.
    QApplication::processEvents();
    const QImage image = editor.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The image covers the whole editor, so the button's corner is mapped into the editor's
    // coordinates before measuring.
    const auto seen = testing::drawnContrast(image, QRect(browse->mapTo(&editor, QPoint(0, 0)), browse->size()));
    EXPECT_GE(seen.drawn, 4.5) << "on " << seen.background.name().toStdString();
}

TEST_F(VariablesEditorTest, ChosenFileMergesAndReportsWhatItFound) {
    editor.setVariables({{"KEEP", "1"}, {"PORT", "old"}});
    const QString two = file("two.env", "PORT=3000\nHOST=local\n");
    // The answer has to be queued before the click, because the import is already finished when
    // the click returns.
    fakes.dialogs.fileAnswers.push_back(two);
    QTest::mouseClick(editor.browseButton(), Qt::LeftButton);
    ASSERT_EQ(fakes.dialogs.fileChoices.size(), 1u);
    EXPECT_EQ(fakes.dialogs.fileChoices[0].title, "Select .env File");
    EXPECT_TRUE(fakes.dialogs.fileChoices[0].showHiddenFiles);
    // PORT is overwritten, HOST is added and KEEP, which the file lacks, stays. The notice counts
    // the variables in the file, replaced ones included, hence 2 and not 1.
    EXPECT_EQ(editor.variables(), (EnvironmentVariables{{"HOST", "local"}, {"KEEP", "1"}, {"PORT", "3000"}}));
    EXPECT_EQ(editor.importNotice(), std::optional<QString>("Imported 2 variables"));
    EXPECT_EQ(editor.noticeLabel()->text(), "Imported 2 variables");

    editor.importEnvFile(file("one.env", "ONE=1\n"));
    EXPECT_EQ(editor.importNotice(), std::optional<QString>("Imported 1 variable"));
    editor.importEnvFile(file("comments.env", "# nothing\n\n"));
    EXPECT_EQ(editor.importNotice(), std::optional<QString>("No variables found"));
    // The byte E9 followed by a newline is not valid UTF-8, so the whole file is refused and A is
    // not added. That leaves four variables: HOST, KEEP, PORT and ONE.
    editor.importEnvFile(file("latin1.env", "A=\xe9\n"));
    EXPECT_EQ(editor.importNotice(), std::optional<QString>("Could not read file"));
    EXPECT_EQ(editor.variables().size(), 4u);

    fakes.dialogs.fileAnswers.push_back(std::nullopt); // cancelled
    QTest::mouseClick(editor.browseButton(), Qt::LeftButton);
    EXPECT_EQ(editor.variables().size(), 4u);
}

TEST_F(VariablesEditorTest, DropsImportOnlyTheFirstLocalFile) {
    const QString first = file("first.env", "FIRST=1\n");
    const QString second = file("second.env", "SECOND=2\n");
    // Several files in one drop are not merged: SECOND must be missing afterwards, and the notice
    // counts one variable.
    drop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl::fromLocalFile(second)});
    EXPECT_EQ(noticeAfterDrop(), std::optional<QString>("Imported 1 variable"));
    EXPECT_EQ(editor.variables(), (EnvironmentVariables{{"FIRST", "1"}}));
}

TEST_F(VariablesEditorTest, DropsOfFoldersFifosAndWebAddresses) {
    drop({QUrl::fromLocalFile(QString::fromStdString(env.root().string()))});
    EXPECT_EQ(noticeAfterDrop(), std::optional<QString>("Could not read file"));
    // Without this the next `noticeAfterDrop` would return the folder's notice, which has the same
    // text, and prove nothing about the FIFO.
    editor.setImportNotice(std::nullopt);

    const auto fifo = env.root() / "fifo";
    // Nobody writes to this FIFO, and an ordinary blocking open for reading would wait for a
    // writer forever. The notice has to arrive all the same.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    drop({QUrl::fromLocalFile(QString::fromStdString(fifo.string()))});
    EXPECT_EQ(noticeAfterDrop(), std::optional<QString>("Could not read file"));
    editor.setImportNotice(std::nullopt);

    drop({QUrl("https://example.com/.env")});
    ASSERT_TRUE(runyard::test::waitPastDeferredSteps(0)); // a file is read in a deferred step
    EXPECT_FALSE(editor.importNotice());
    EXPECT_TRUE(editor.variables().empty());
}

TEST_F(VariablesEditorTest, EachNoticeClearsWhateverShowsWhenItsWaitEnds) {
    // A notice's wait is fixed when it is set. "first" gets 300 ms, and the later change to ten
    // minutes applies only to "second", so only the first wait can end within the five seconds
    // allowed below.
    editor.setNoticeDuration(300);
    editor.setImportNotice(QString("first"));
    editor.setNoticeDuration(600000);
    editor.setImportNotice(QString("second"));
    // The first wait ends long before the second's and takes the second notice with it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor.importNotice().has_value(); }, 5000));
    EXPECT_FALSE(editor.noticeLabel()->isVisible());
}

} // namespace
} // namespace runyard::editor
