// The command editor sheet and the Settings window on a screen lower than their design sizes (the
// suite's offscreen screen is 700 × 500): each fits inside the screen, and what the user must reach
// (the editor's messages and buttons, the Settings tabs) stays in view while the content scrolls.
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTest>

#include "Runyard/editor/CommandEditorView.h"
#include "Runyard/settings/SettingsView.h"
#include "Runyard/settings/SettingsWindow.h"
#include "tests/gui_support/GuiStateTest.h"
#include "tests/settings/SettingsTestSupport.h"

namespace runyard::test {
namespace {

QRect screenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Where `shown` lies in `window`'s own coordinates.
QRect placeIn(const QWidget* window, const QWidget* shown) {
    return QRect(shown->mapTo(window, QPoint(0, 0)), shown->size());
}

class SmallScreenTest : public GuiStateTest {};

TEST_F(SmallScreenTest, TheEditorSheetFitsAndItsMessagesAndButtonsStayInView) {
    ASSERT_EQ(screenArea().size(), QSize(700, 500)) << "the suite runs on its own small screen";
    host->resize(700, 500);
    host->show();
    state->setCommandEditorVisible(true);
    QPointer<editor::CommandEditorView> editor = new editor::CommandEditorView(*state, std::nullopt, host.get());
    editor->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.data()));
    QTest::keyClicks(editor->nameField(), "W");
    QTest::keyClick(editor->nameField(), Qt::Key_Backspace);
    ASSERT_TRUE(waitFor([&] { return editor->messagesSection()->isVisible(); }));

    EXPECT_TRUE(screenArea().contains(editor->frameGeometry()))
        << editor->frameGeometry().y() << " + " << editor->frameGeometry().height();
    EXPECT_TRUE(editor->rect().contains(placeIn(editor, editor->messagesSection())));
    EXPECT_TRUE(editor->rect().contains(placeIn(editor, editor->saveButton())));
    editor->close();
}

TEST(SmallScreen, TheSettingsWindowFitsAndShowsEveryTab) {
    ASSERT_EQ(screenArea().size(), QSize(700, 500)) << "the suite runs on its own small screen";
    testing::SettingsFixture f;
    QPointer<SettingsWindow> window = new SettingsWindow(*f.state, *f.cli, *f.skill);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    EXPECT_TRUE(screenArea().contains(window->frameGeometry()))
        << window->frameGeometry().y() << " + " << window->frameGeometry().height();
    EXPECT_EQ(window->view()->width(), 480); // only the height gives way
    const QTabBar* tabs = window->view()->tabBar();
    EXPECT_TRUE(window->rect().contains(placeIn(window, tabs)));
    window->close();
    delete window.data(); // the window writes to the fixture's store while it goes
}

} // namespace
} // namespace runyard::test
