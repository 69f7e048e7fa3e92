/*
 * Checks that the shared UI services can be swapped for fakes and back, and that the real dialog
 * service builds its file chooser and alerts as asked. The real dialogs open without blocking, so
 * a test finds them among the application's top-level widgets, drives them, and reads the answer
 * its callback stored in a local variable.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTemporaryDir>

#include "Runyard/services/UiServices.h"
#include "tests/gui_support/FakeUiServices.h"

namespace runyard {
namespace {

TEST(UiServicesTest, FakesAreUsedWhileInstalledAndTheSystemOnesAfter) {
    // Kept to compare after the block: the fakes must put back the very same object when their
    // scope ends.
    ui::Clipboard* system = ui::uiServices().clipboard;
    ASSERT_NE(system, nullptr);
    {
        testing::FakeUiServices fakes;
        ui::uiServices().clipboard->setText("copied");
        EXPECT_EQ(fakes.clipboard.text(), "copied");
        ui::uiServices().launcher->openUrl(QUrl("https://example.com"));
        ASSERT_EQ(fakes.launcher.openedUrls.size(), 1u);

        // No button has the index -1, so this value means that the callback has not run.
        int chosen = -1;
        ui::Alert alert;
        alert.title = "Quit?";
        alert.buttons = {{"Quit"}, {"Cancel"}};
        ui::uiServices().dialogs->showAlert(nullptr, alert, [&](int b) { chosen = b; });
        // Showing an alert only queues it in the fake; the callback runs when the test answers,
        // here with index 1, "Cancel".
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
    // The service returns no handle to its dialog, so it is searched for by type. Hidden dialogs
    // are passed over.
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible()) dialog = candidate;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Choose");
    // Open large enough for the size and date columns (within a small screen's room).
    const QSize room = dialog->screen()->availableGeometry().size() * 0.95;
    // boundedTo takes the smaller value in each direction. With 1000 x 800 available the room is
    // 950 x 760, and a larger preferred size is cut to that.
    EXPECT_EQ(dialog->size(), ui::fileDialogSize.boundedTo(room));
    // Needs a screen with at least 737 available pixels in width, since 95 % of less is below 700.
    EXPECT_GE(dialog->width(), 700);
    dialog->selectFile("backup");
    // accept() is protected in QFileDialog, so it is invoked by name. The direct connection runs
    // it before the call returns, so the answer can be checked on the next line.
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    // Fails both when the callback never ran and when it reported no path, and guards the
    // dereference below.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(QFileInfo(*answer).fileName(), "backup.sqlite");
}

// An alert's texts are plain; a shortcut of its own may choose its first button.
TEST(WidgetDialogServiceTest, AlertTextsArePlainAndTheShortcutChoosesTheFirstButton) {
    ui::WidgetDialogService dialogs;
    ui::Alert alert;
    // The markup is deliberate: a label left to detect its format by itself would render these
    // tags.
    alert.title = "Quit <i>now</i>?";
    alert.message = "1 command(s) are still running: <b>bold</b>.";
    alert.buttons = {{"Quit Anyway", ui::AlertButton::Role::Destructive}, {"Cancel", ui::AlertButton::Role::Cancel}};
    alert.firstButtonShortcut = QKeySequence(Qt::CTRL | Qt::Key_Q);
    alert.staysOnTop = true;
    int chosen = -1;
    dialogs.showAlert(nullptr, alert, [&](int button) { chosen = button; });
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible()) box = candidate;
    ASSERT_NE(box, nullptr);
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // A box of fixed size offers no Maximise: its own buttons only, with the customise hint that
    // keeps a window manager from adding its defaults.
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    box->activateWindow();
    // Qt matches a shortcut only in the active window, so the key press has to wait until the box
    // is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    QTest::keyClick(box, Qt::Key_Q, Qt::ControlModifier);
    // Index 0 is "Quit Anyway", and it differs from the -1 that stands for no answer.
    EXPECT_EQ(chosen, 0);
}

} // namespace
} // namespace runyard
