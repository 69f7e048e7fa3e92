// Every window opens within the free area of a 1600 × 1000 screen at scale factors 1, 1.5 and 2. The
// scale factor must be set before the application is made, so each scale runs in a child process of
// this suite (the child's test skips itself in an ordinary run).
#include <QGuiApplication>
#include <QScreen>

#include "Runyard/app/AboutWindow.h"
#include "Runyard/app/ViewFactories.h"
#include "tests/app/ShellTestSupport.h"

namespace runyard::test {
namespace {

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void expectWithinScreen(const QWidget* window, const char* name) {
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << name << ": " << describe(window->frameGeometry()).toStdString() << " on " << describe(area).toStdString();
}

class ScreenScaleTest : public ShellTest {};

// Runs in a child process, once per scale factor, on a 1600 × 1000 screen (see the test below).
TEST_F(ScreenScaleTest, ScaledChild) {
    if (qEnvironmentVariableIsEmpty("RUNYARD_SCALED_CHILD")) GTEST_SKIP() << "runs as a child of AtScales1And1Point5And2";
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    ASSERT_GT(scale, 0);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_NEAR(area.width(), 1600 / scale, 1);
    ASSERT_NEAR(area.height(), 1000 / scale, 1);

    makeShell(standardViews());
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QApplication::processEvents();
    expectWithinScreen(&window(), "main window");
    // Where the window's minimum does not fit, it gives way: the bar under the sidebar stays in view.
    EXPECT_LE(window().minimumSize().height(), area.height());
    if (QWidget* bulk = window().findChild<QWidget*>("bulkButton"); bulk && bulk->isVisible()) {
        EXPECT_TRUE(window().rect().contains(QRect(bulk->mapTo(&window(), QPoint(0, 0)), bulk->size())));
    }

    shell->showSettings();
    QWidget* settingsWindow = shell->settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settingsWindow));
    expectWithinScreen(settingsWindow, "Settings");

    shell->showAbout();
    AboutWindow* about = shell->about().window();
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    expectWithinScreen(about, "About");

    state().setCommandEditorVisible(true);
    QWidget* editor = shownEditor();
    ASSERT_NE(editor, nullptr);
    expectWithinScreen(editor, "command editor");
    state().setCommandEditorVisible(false);
}

TEST_F(ScreenScaleTest, EveryWindowOpensWithinTheScreenAtScales1And1Point5And2) {
    if (!qEnvironmentVariableIsEmpty("RUNYARD_SCALED_CHILD")) GTEST_SKIP();
    // With the frame margins a window manager would add.
    const auto config = writeFile(env.root() / "screen.json", R"({"windowFrameMargins": true, "screens": [
        {"name": "wide", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    for (const char* scale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(scale);
        const ProcessResult child = runProcess(
            {QCoreApplication::applicationFilePath().toStdString(), "--gtest_filter=ScreenScaleTest.ScaledChild"}, {},
            {{"RUNYARD_SCALED_CHILD", "1"}, {"QT_SCALE_FACTOR", scale},
             {"QT_QPA_PLATFORM", "offscreen:configfile=" + config.string()}},
            120);
        EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
        EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    }
}

} // namespace
} // namespace runyard::test
