/*
 * Checks that fake UI services replace the system ones only while they are installed, and that the
 * real save dialog applies the options it is given. The first test compares the shared clipboard
 * pointer before and after the fakes' scope; the second finds the open dialog among the top-level
 * widgets and accepts it from code.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QTemporaryDir>

#include "Runyard/app/services/UiServices.h"
#include "tests/gui_support/FakeUiServices.h"

namespace runyard {
namespace {

TEST(UiServicesTest, FakesAreUsedWhileInstalledAndTheSystemOnesAfter) {
    ui::Clipboard* system = ui::uiServices().clipboard;
    ASSERT_NE(system, nullptr);
    {
        // Construction installs the fakes and destruction puts the system services back, so the
        // inner block decides how long they are in use.
        testing::FakeUiServices fakes;
        ui::uiServices().clipboard->setText("copied");
        EXPECT_EQ(fakes.clipboard.text(), "copied");
        ui::uiServices().launcher->openUrl(QUrl("https://example.com"));
        ASSERT_EQ(fakes.launcher.openedUrls.size(), 1u);

        int chosen = -1;
        // The alert does not answer by itself: chosen stays -1 until answerAlert(1) runs the
        // callback with the index of "Cancel".
        ui::uiServices().dialogs->showAlert(nullptr, {"Quit?", "", {{"Quit"}, {"Cancel"}}}, [&](int b) { chosen = b; });
        EXPECT_EQ(chosen, -1);
        fakes.dialogs.answerAlert(1);
        EXPECT_EQ(chosen, 1);
    }
    EXPECT_EQ(ui::uiServices().clipboard, system);
}

TEST(WidgetDialogServiceTest, ASaveChooserShowsItsButtonTitleAndAddsItsSuffixToATypedName) {
    QTemporaryDir folder;
    ui::WidgetDialogService dialogs;
    ui::FileChoice choice;
    choice.title = "Export";
    choice.directory = folder.path();
    choice.acceptLabel = "Choose";
    choice.defaultSuffix = "sqlite";
    std::optional<QString> answer;
    dialogs.chooseSaveFile(nullptr, choice, [&](std::optional<QString> path) { answer = path; });
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible()) dialog = candidate;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Choose");
    // Open large enough for the size and date columns (within a small screen's room).
    const QSize room = dialog->screen()->availableGeometry().size() * 0.95;
    // boundedTo takes the smaller value of each dimension, so a small screen limits the expected
    // size.
    EXPECT_EQ(dialog->size(), ui::fileDialogSize.boundedTo(room));
    EXPECT_GE(dialog->width(), 700);
    dialog->selectFile("backup");
    // Invoking accept by name reaches it although QFileDialog makes it protected. The direct
    // connection runs it before the next line, so the answer can be checked at once.
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(QFileInfo(*answer).fileName(), "backup.sqlite");
}

} // namespace
} // namespace runyard
