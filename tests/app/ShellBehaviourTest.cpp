// The shell's windows: launch and reopen, the overlays the state asks for, About and settings.
#include <QDialog>
#include <QMenu>

#include "Runyard/app/MainMenus.h"
#include "Runyard/app/TrayController.h"

#include "Runyard/app/AboutWindow.h"
#include "tests/app/ShellTestSupport.h"

namespace runyard::test {
namespace {

using ShellBehaviourTest = StartedShellTest;

TEST_F(ShellBehaviourTest, LaunchShowsTheWindowAndClosingHidesIt) {
    // StartedShellTest has already built and started the shell, so the single refresh counted here
    // comes from start-up alone.
    EXPECT_EQ(integrations.skillRefreshes, 1);
    EXPECT_GE(window().width(), 700);
    EXPECT_GE(window().height(), 500);
    EXPECT_EQ(window().minimumSize(), QSize(700, 500));
    window().close();
    EXPECT_FALSE(window().isOpen());
    // The fixture passes an exit callback that only counts. Zero after the close means the app was
    // not asked to end.
    EXPECT_EQ(exits, 0);
    shell->reopen();
    EXPECT_TRUE(window().isOpen());
    // Minimised is a different state from closed, so reopen() is tried from both.
    window().showMinimized();
    shell->reopen();
    EXPECT_FALSE(window().isMinimized());
}

TEST_F(ShellBehaviourTest, PaletteAndEditorFollowTheirFlags) {
    state().setCommandPaletteVisible(true);
    QWidget* palette = window().paletteView();
    ASSERT_NE(palette, nullptr);
    // The palette is a child of the content widget, so its geometry is in the content's
    // coordinates and must equal rect(), which starts at 0,0.
    EXPECT_EQ(palette->parentWidget(), window().content());
    EXPECT_EQ(palette->geometry(), window().content()->rect());
    // The key goes straight to the palette, and the flag in the state has to clear, not just the
    // widget disappear.
    QTest::keyClick(palette, Qt::Key_Escape);
    EXPECT_FALSE(state().isCommandPaletteVisible());

    // A random id that belongs to no entry is enough here: the check is that rejecting the editor
    // clears it along with the visible flag.
    state().setPendingAdHocProcessId(platform::Uuid::random());
    state().showEditorForNewCommand();
    QDialog* editor = window().editorView();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    editor->reject();
    EXPECT_FALSE(state().isCommandEditorVisible());
    EXPECT_FALSE(state().pendingAdHocProcessId());
}

TEST_F(ShellBehaviourTest, OneAboutAndOneSettingsWindow) {
    shell->showAbout();
    AboutWindow* about = shell->about().window();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About Runyard");
    EXPECT_EQ(about->width(), 400);
    EXPECT_EQ(about->minimumSize(), about->maximumSize()); // fixed, and so no Maximise
    // CustomizeWindowHint switches off Qt's default title bar hints, so the buttons have to be
    // asked for one by one.
    EXPECT_TRUE(about->windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(about->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(about->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    shell->showAbout();
    // The same pointer shows that a second call reuses the open window.
    EXPECT_EQ(shell->about().window(), about);
    EXPECT_TRUE(AboutWindow::versionText().startsWith("Version "));
    // Centred over the main window.
    EXPECT_LE(std::abs(about->frameGeometry().center().x() - window().frameGeometry().center().x()), 2);

    shell->showSettings();
    QWidget* settingsWindow = shell->settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    shell->showSettings();
    EXPECT_EQ(shell->settingsWindow(), settingsWindow);
    settingsWindow->close();
    // A deleteLater() waits for the event loop, which the test does not enter here. Delivering the
    // deferred deletes by hand lets the pointer be checked at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell->settingsWindow(), nullptr);
    // Closing the main window leaves the About window open.
    window().close();
    EXPECT_TRUE(about->isVisible());
}

} // namespace
} // namespace runyard::test

namespace runyard::test {
namespace {

// The windows as a user sees them; with RUNYARD_GRAB_DIR set the pictures are saved there to look at.
TEST_F(ShellBehaviourTest, WindowsAsSeen) {
    // Empty when the variable is not set; then the checks still run and nothing is saved.
    const QString folder = qEnvironmentVariable("RUNYARD_GRAB_DIR");
    // In Qt menu text a single & marks a shortcut letter, so this name shows in the picture how
    // the menu treats it.
    entryWithStatus("API server & docs", ProcessStatus::running());
    entryWithStatus("Worker", ProcessStatus::crashed(1));
    QMenu* commands = window().menus().commandsMenu();
    // popup() returns at once, where exec() would block until the menu closed.
    commands->popup(window().mapToGlobal(QPoint(120, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(commands));
    const QImage menu = commands->grab().toImage();
    EXPECT_GT(menu.height(), 200);
    commands->hide();

    shell->showAbout();
    const QImage about = shell->about().window()->grab().toImage();
    // The name is drawn in light text on the dark window.
    int light = 0;
    for (int y = 0; y < about.height(); ++y)
        for (int x = 0; x < about.width(); ++x)
            light += about.pixelColor(x, y).lightness() > 200;
    // Each pixel adds 0 or 1, so this asks for at least 51 pixels with a lightness above 200 of
    // 255.
    EXPECT_GT(light, 50);
    if (!folder.isEmpty()) {
        menu.save(folder + "/commands-menu.png");
        about.save(folder + "/about.png");
        window().grab().save(folder + "/main-window.png");
        shell->tray().openPanel();
        // Lets pending layout and paint events run before the panel is grabbed.
        QApplication::processEvents();
        shell->tray().panel()->grab().save(folder + "/tray-panel.png");
    }
}

} // namespace
} // namespace runyard::test
