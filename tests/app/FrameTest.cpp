// The main window's frame and sidebar divider: stored values of every kind, placed on real screens.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <cmath>
#include <limits>

#include "Runyard/app/AboutWindow.h"
#include "Runyard/app/FramePlacement.h"
#include "Runyard/app/SidebarDivider.h"
#include "Runyard/design/widgets/ElidedLabel.h"
#include "Runyard/detail/pane/DetailHeader.h"
#include "tests/app/ShellTestSupport.h"

namespace runyard::test {
namespace {

// The least size handed to the placement cases, and the tightest window the header test lays out.
const QSize minimum(700, 500);

TEST(FramePlacementTest, StoredFramesArePlacedOnAScreen) {
    // The screens touch at x = 1920 and differ in height, so a frame from 1800 to 2700 lies on
    // both, and a case that expects the size 1280x1024 can only mean the second one.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        QRectF stored;
        QRect expected;
    };
    // A frame that is moved ends flush with an edge: off every screen it lands at 1920 - 900 =
    // 1020 and 1080 - 600 = 480, the far corner of the primary screen. The 1e300 and NaN rows
    // matter because converting such a double to int is undefined in C++, so they have to be dealt
    // with before any QRect is made.
    const Case cases[] = {
        {{100, 100, 900, 600}, {100, 100, 900, 600}},     // on the first screen: kept
        {{2000, 50, 900, 600}, {2000, 50, 900, 600}},     // on the second screen: kept
        {{1800, 50, 900, 600}, {1800, 50, 900, 600}},     // across both, title bar reachable: kept
        {{5000, 3000, 900, 600}, {1020, 480, 900, 600}},  // off every screen: onto the primary one
        {{100, -500, 900, 600}, {100, 0, 900, 600}},      // title bar above the screen
        {{2000, 100, 4000, 3000}, {1920, 0, 1280, 1024}}, // larger than its screen
        {{1e300, -1e300, 1e300, 1e300}, {0, 0, 1920, 1080}},
        {{nan, nan, 900, 600}, {0, 0, 900, 600}},
        {{10, 10, 100, 100}, {10, 10, 700, 500}},         // below the minimum size
    };
    for (const Case& c : cases)
        EXPECT_EQ(placedFrame(c.stored, screens, minimum), c.expected)
            << c.stored.x() << "," << c.stored.y() << " " << c.stored.width() << "x" << c.stored.height();
}

// Finite widths are pulled to the nearer bound, 12 to 180 and 300 to 280. Infinity is not: it
// gives no width at all, the same as a value that was never stored.
TEST(SidebarDividerTest, StoredWidthsAreClamped) {
    EXPECT_EQ(SidebarDivider::widthFor(220.0), 220);
    EXPECT_EQ(SidebarDivider::widthFor(300.0), 280);
    EXPECT_EQ(SidebarDivider::widthFor(12.0), 180);
    EXPECT_EQ(SidebarDivider::widthFor(std::nullopt), std::nullopt);
    EXPECT_EQ(SidebarDivider::widthFor(std::numeric_limits<double>::infinity()), std::nullopt);
}

class FrameTest : public ShellTest {};

TEST_F(FrameTest, DividerRestoredAndDragsWriteCoalesced) {
    // Stored before the shell is made, so the start has it to read; 300 is past the upper bound
    // and shows up as 280.
    settings->setValue("sidebarWidth", 300.0);
    makeShell();
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QSplitter* splitter = window().splitter();
    EXPECT_EQ(splitter->sizes().value(0), 280);

    int writes = 0;
    // The comparison adds 1 for this key and 0 for another, so writes of other settings don't
    // disturb the count.
    QObject::connect(settings.get(), &SettingsStore::settingChanged, [&](const QString& key) { writes += key == "sidebarWidth"; });
    // Handle 1 sits between the sidebar and the detail pane; QSplitter keeps handle 0 hidden.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint start = handle->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    for (int step = 1; step <= 30; ++step) {
        const QPoint at = start - QPoint(step * 2, 0);
        // The global position is mapped from wherever the handle is at that moment, so once the
        // handle follows the mouse the steps add up. That is why the checks below compare with the
        // splitter's real size and not with 280 - 60.
        QMouseEvent move(QEvent::MouseMove, at, handle->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    }
    // Thirty moves in a moment: at most one write so far.
    EXPECT_LE(writes, 1);
    const QPoint end = start - QPoint(60, 0);
    QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    // Nothing is waited for after the release: sendEvent returns when the event has been handled,
    // so the final width must be stored by then and not left to a later timer.
    ASSERT_TRUE(settings->sidebarWidth());
    EXPECT_EQ(*settings->sidebarWidth(), splitter->sizes().value(0));
    EXPECT_GE(*settings->sidebarWidth(), 180);
    // One write at most during the moves and one more for the release.
    EXPECT_LE(writes, 2);
}

TEST_F(FrameTest, MaximisedWindowStoresItsNormalFrame) {
    makeShell();
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().setGeometry(50, 60, 800, 560);
    // Taken before maximising, since geometry() gives the maximised rectangle afterwards. Only its
    // size is compared below; the position is left unchecked.
    const QRect normal = window().geometry();
    window().showMaximized();
    QApplication::processEvents();
    window().saveFrame();
    ASSERT_TRUE(settings->loadWindowFrame());
    EXPECT_EQ(settings->loadWindowFrame()->toRect().size(), normal.size());
}

// Runs in a child process on a two-screen offscreen platform (see TwoScreensRestoreTheFrame).
TEST_F(FrameTest, TwoScreenChild) {
    // The variable is set by the parent test. In an ordinary run the screens are whatever the
    // machine has, so the test skips itself there.
    if (qEnvironmentVariableIsEmpty("RUNYARD_TWO_SCREEN_CHILD")) GTEST_SKIP() << "runs as a child of TwoScreensRestoreTheFrame";
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    // The right screen begins at x = 1280 in the parent's configuration, so x = 1400 with a width
    // of 900 fits wholly on it and must come back unchanged.
    settings->saveWindowFrame(QRectF(1400, 100, 900, 600)); // on the second screen
    makeShell();
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    EXPECT_EQ(window().geometry(), QRect(1400, 100, 900, 600));
    // The first shell goes before the next frame is stored: a frame it saved later would replace
    // the one under test.
    shell.reset();

    settings->saveWindowFrame(QRectF(4000, 2500, 5000, 5000)); // off both screens, too large
    makeShell();
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    const QRect placed = window().geometry();
    // The frame is larger than either screen, so no exact place is expected, just that the result
    // lies wholly inside the usable area of one of them.
    bool onAScreen = false;
    for (QScreen* screen : QGuiApplication::screens())
        onAScreen = onAScreen || screen->availableGeometry().contains(placed);
    EXPECT_TRUE(onAScreen) << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
}

TEST_F(FrameTest, TwoScreensRestoreTheFrame) {
    // The filter below names just the child test; this skip also stops a second level of processes
    // if the variable is set for a whole run.
    if (!qEnvironmentVariableIsEmpty("RUNYARD_TWO_SCREEN_CHILD")) GTEST_SKIP();
    const auto config = writeFile(env.root() / "screens.json", R"({"windowFrameMargins": false, "screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "right", "x": 1280, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    // Qt takes its platform from QT_QPA_PLATFORM when the application object is created, so this
    // process can't switch to two screens any more. The same test binary is started again with the
    // offscreen platform and the screens from the file.
    const ProcessResult child =
        runProcess({QCoreApplication::applicationFilePath().toStdString(), "--gtest_filter=FrameTest.TwoScreenChild"}, {},
                   {{"RUNYARD_TWO_SCREEN_CHILD", "1"}, {"QT_QPA_PLATFORM", "offscreen:configfile=" + config.string()}}, 120);
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
    // A skipped test exits with 0 as well, so the exit code alone would accept a child that
    // checked nothing; the count of passed tests shows that it ran.
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
}

TEST_F(FrameTest, AboutAndSettingsMoveWithTheMainWindowUntilItCloses) {
    makeShell();
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    shell->showAbout();
    shell->showSettings();
    QWidget* about = shell->about().window();
    QWidget* settingsWindow = shell->settingsWindow();
    ASSERT_TRUE(about && settingsWindow);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about) && QTest::qWaitForWindowExposed(settingsWindow));
    // Read once both windows are exposed, so the offsets are measured from where they really came
    // up.
    const QPoint aboutAt = about->pos();
    const QPoint settingsAt = settingsWindow->pos();

    window().move(window().pos() + QPoint(100, 50));
    // A window system may deliver moves late, so the positions are polled instead of being read
    // once.
    EXPECT_TRUE(waitFor([&] {
        return about->pos() == aboutAt + QPoint(100, 50) && settingsWindow->pos() == settingsAt + QPoint(100, 50);
    }, 5000)) << about->pos().x() << "," << about->pos().y();

    // Closed, the main window lets them go: they stay open where they are.
    window().close();
    // Read after the close, so the last check measures just the second move: a window still
    // attached would be off by (40, 40).
    const QPoint aboutLeft = about->pos();
    window().show();
    window().move(window().pos() + QPoint(40, 40));
    QApplication::processEvents();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->pos(), aboutLeft);
}

// The divider stays where the user put it whatever is selected; at the window's least size every
// footer button shows its whole label.
TEST_F(FrameTest, TheDetailPaneFitsBesideTheSidebarWithWholeFooterButtons) {
    makeShell(standardViews());
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    auto saved = entryWithStatus("a saved command with a rather long name for the header", ProcessStatus::stopped());
    auto adHoc = entryWithStatus("npm run dev -- --port 5173 --host 0.0.0.0", ProcessStatus::running(), true);
    QSplitter* splitter = window().splitter();
    for (QSize size : {QSize(900, 600), QSize(700, 500)}) {
        for (int width : {220, 280}) {
            window().resize(size);
            splitter->setSizes({width, size.width() - width});
            QApplication::processEvents();
            // Makes sure the splitter took the width as asked; otherwise the checks after a
            // selection would compare with a width that was never there.
            ASSERT_EQ(splitter->sizes().value(0), width);
            // Goes from ad-hoc to saved and back, so the header and footer change in both
            // directions. It ends on the ad-hoc entry, and the buttons below are measured with
            // that one selected.
            for (const auto& entry : {adHoc, saved, adHoc}) {
                state().setSelectedProcessId(entry->id());
                QApplication::processEvents();
                EXPECT_EQ(splitter->sizes().value(0), width) << size.width() << " " << entry->displayName();
            }
            auto buttons = window().detailView()->findChildren<QAbstractButton*>();
            int footerButtons = 0;
            for (QAbstractButton* button : buttons) {
                // Buttons without text have no label that could be cut, and hidden ones have no
                // say in the layout.
                if (!button->isVisibleTo(&window()) || button->text().isEmpty()) continue;
                ++footerButtons;
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString() << " at "
                                                                        << size.width() << "/" << width;
                // A button can have its full width and still stick out of the pane, so its place
                // in the window is checked as well.
                const QRect inWindow(button->mapTo(&window(), QPoint(0, 0)), button->size());
                EXPECT_TRUE(window().rect().contains(inWindow)) << button->text().toStdString();
            }
            EXPECT_GE(footerButtons, 4); // Save as Command, Force Stop, Restart, Stop
        }
    }
}

// A short title keeps its own width beside a command line far wider than the pane: the command line
// is what is cut.
TEST_F(FrameTest, AShortHeaderTitleShowsWholeBesideALongCommandLine) {
    makeShell(standardViews());
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    // The loop adds 10 options of 17 characters and 20 of 18 to the first 14, 544 in all, while
    // the widest pane here has at most 900 - 180 = 720 pixels.
    std::string command = "node server.js";
    for (int i = 0; i < 30; ++i)
        command += " --option-" + std::to_string(i) + "=value";
    auto entry = RunningProcess::createFromCommand(saved("web", command), std::nullopt, 100);
    state().appendProcess(entry);
    state().setSelectedProcessId(entry->id());
    QSplitter* splitter = window().splitter();
    for (QSize size : {QSize(900, 600), minimum}) {
        // Both bounds of the divider are tried; the widest sidebar in the smallest window leaves
        // the pane the least room, at most 700 - 280 = 420 pixels.
        for (int width : {SidebarDivider::minimumWidth, 220, SidebarDivider::maximumWidth}) {
            window().resize(size);
            splitter->setSizes({width, size.width() - width});
            QApplication::processEvents();
            auto* header = window().detailView()->findChild<DetailHeader*>();
            ASSERT_NE(header, nullptr);
            const std::string where = std::to_string(size.width()) + "/" + std::to_string(width);
            EXPECT_EQ(header->nameLabel()->shownText(), "web") << where;
            // The text and the width are both checked: the label must report the whole title and
            // also have the room it asks for.
            EXPECT_GE(header->nameLabel()->width(), header->nameLabel()->sizeHint().width()) << where;
            EXPECT_TRUE(header->commandLabel()->isElided()) << where;
            const QRect line(header->commandLabel()->mapTo(&window(), QPoint(0, 0)), header->commandLabel()->size());
            EXPECT_LE(line.right(), window().width()) << where;
        }
    }
}

} // namespace
} // namespace runyard::test
