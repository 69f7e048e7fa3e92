// What the user sees and does in the output: colours and links on screen, selection and copying,
// the pane's keys against a real child, the cursor over links.
#include <QShortcut>

#include "Runyard/design/Colors.h"
#include "Runyard/detail/text/AnsiStyler.h"
#include "tests/detail/DetailTestSupport.h"

namespace runyard::test {

namespace {
const std::string ESC = "\x1b";

void click(QWidget* widget, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(widget, Qt::LeftButton, modifiers, point);
}
} // namespace

TEST_F(DetailTest, ColoursErrorsAndLinksAreDrawnInTheirColours) {
    auto entry = addEntry("colours");
    entry->appendOutput("plain MMMMMMMM", false);
    entry->appendOutput(ESC + "[31mMMMMMMMM" + ESC + "[0m after", false);
    entry->appendOutput("MMMMMMMM failed", true);
    entry->appendOutput("open https://example.com/path now", false);
    entry->appendOutput(ESC + "[38;2;999;0;999mMMMMMMMM" + ESC + "[m", false);
    makeView();
    const QImage image = grabOutput();
    auto lineRect = [&](int line, int column, int length) {
        const qint64 start = output().entry()->lineStart(line) + column;
        QRect rect = output().characterRect(start);
        rect.setRight(output().characterRect(start + length - 1).right());
        return rect;
    };
    const QColor red = AnsiStyler::standardColor(31);
    EXPECT_TRUE(hasColor(image, lineRect(0, 6, 8), design::Color::terminalText(), 30));
    EXPECT_FALSE(hasColor(image, lineRect(0, 6, 8), red, 30));
    EXPECT_TRUE(hasColor(image, lineRect(1, 0, 8), red, 30));
    EXPECT_TRUE(hasColor(image, lineRect(2, 0, 8), design::Color::accentRed(), 30));
    EXPECT_TRUE(hasColor(image, lineRect(3, 5, 24), design::Color::accentText(), 30));
    EXPECT_FALSE(hasColor(image, lineRect(3, 0, 4), design::Color::accentText(), 60));
    // Components beyond 255 are clamped: magenta.
    EXPECT_TRUE(hasColor(image, lineRect(4, 0, 8), QColor(255, 0, 255), 30));
    // The background is the terminal's.
    EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3), design::Color::terminalBackground());
}

TEST_F(DetailTest, LinesAfterALineWrappedOverManyRowsAreDrawnBelowItsLastRow) {
    // A line long enough to be laid out in pieces, whose tabs make it wrap over far more rows than its
    // length suggests, followed by an error line: in the first picture of the view, following the end,
    // no row of pixels holds both the long line's text and the error line's red.
    auto entry = addEntry("wrapped");
    std::string longLine;
    for (int i = 0; i < 12000; ++i)
        longLine += "x\t";
    entry->appendOutput(longLine, false);
    entry->appendOutput("MMMMMMMM exited", true);
    makeView();
    ASSERT_TRUE(synced(entry));
    ASSERT_TRUE(view->isFollowing());
    const QImage image = grabOutput();
    int redRows = 0, mixedRows = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRect row(0, y, image.width(), 1);
        const bool red = hasColor(image, row, design::Color::accentRed(), 30);
        redRows += red;
        mixedRows += red && hasColor(image, row, design::Color::terminalText(), 30);
    }
    EXPECT_GT(redRows, 0); // the error line is in view
    EXPECT_EQ(mixedRows, 0);
}

TEST_F(DetailTest, OnlyWebAndMailLinksAreOpenedAndShowAPointingHand) {
    auto entry = addEntry("links");
    entry->appendOutput("see https://example.com/a and ftp://files.example.com/x", false);
    entry->appendOutput("write to someone@example.org or javascript://alert(1)", false);
    makeView();
    auto centre = [&](qint64 offset) { return output().characterRect(offset).center(); };
    const qint64 line0 = output().entry()->lineStart(0);
    const qint64 line1 = output().entry()->lineStart(1);

    QTest::mouseMove(output().viewport(), centre(line0 + 10));
    EXPECT_EQ(output().viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(output().viewport(), centre(line0 + 1));
    EXPECT_EQ(output().viewport()->cursor().shape(), Qt::IBeamCursor);

    click(output().viewport(), centre(line0 + 10));
    click(output().viewport(), centre(line0 + 45)); // ftp: plain text
    click(output().viewport(), centre(line1 + 12));
    click(output().viewport(), centre(line1 + 40)); // javascript: plain text
    ASSERT_EQ(fakes.launcher.openedUrls.size(), 2u);
    EXPECT_EQ(fakes.launcher.openedUrls[0], QUrl("https://example.com/a"));
    EXPECT_EQ(fakes.launcher.openedUrls[1], QUrl("mailto:someone@example.org"));
}

TEST_F(DetailTest, SelectingAndCopyingGoesThroughTheClipboard) {
    auto entry = addEntry("copy");
    entry->appendOutput("alpha beta gamma", false);
    entry->appendOutput(ESC + "[32mgreen" + ESC + "[0m line", false);
    makeView();
    const qint64 line0 = output().entry()->lineStart(0);
    QTest::mouseDClick(output().viewport(), Qt::LeftButton, {}, output().characterRect(line0 + 7).center());
    EXPECT_EQ(output().selectedText(), "beta");
    EXPECT_TRUE(output().contextMenuEntries()[0].enabled);
    // A third click right after selects the line.
    QTest::mousePress(output().viewport(), Qt::LeftButton, {}, output().characterRect(line0 + 7).center());
    QTest::mouseRelease(output().viewport(), Qt::LeftButton, {}, output().characterRect(line0 + 7).center());
    EXPECT_EQ(output().selectedText(), "alpha beta gamma");
    QTest::mouseDClick(output().viewport(), Qt::LeftButton, {}, output().characterRect(line0 + 7).center());
    QTest::keyClick(&output(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fakes.clipboard.text(), "beta");

    // Select all, then copy: the displayed text, without escape sequences.
    QTest::keyClick(&output(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&output(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fakes.clipboard.text(), "alpha beta gamma\ngreen line");

    // Dragging selects across lines.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mousePress(output().viewport(), Qt::LeftButton, {}, output().characterRect(line0 + 6).topLeft() + QPoint(1, 2));
    QTest::mouseMove(output().viewport(), output().characterRect(output().entry()->lineStart(1) + 5).topLeft() + QPoint(1, 2));
    QTest::mouseRelease(output().viewport(), Qt::LeftButton, {}, output().characterRect(output().entry()->lineStart(1) + 5).topLeft() + QPoint(1, 2));
    EXPECT_EQ(output().selectedText(), "beta gamma\ngreen");

    // "Copy All Output" copies the rendered text; the pane's Ctrl+Shift+C copies the raw lines.
    output().triggerMenuEntry(OutputMenuAction::copyAll);
    EXPECT_EQ(fakes.clipboard.text(), "alpha beta gamma\ngreen line");
    QTest::keyClick(&output(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fakes.clipboard.text(), QString::fromStdString("alpha beta gamma\n" + ESC + "[32mgreen" + ESC + "[0m line"));

    // An empty buffer copies an empty text.
    entry->clearOutput();
    QTest::keyClick(&output(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fakes.clipboard.text(), "");
}

TEST_F(DetailTest, SelectingWithThePointerSetsThePrimarySelectionNotTheClipboard) {
    auto entry = addEntry("primary");
    entry->appendOutput("alpha beta gamma", false);
    entry->appendOutput("second line", false);
    makeView();
    const qint64 line0 = output().entry()->lineStart(0);
    QTest::mouseDClick(output().viewport(), Qt::LeftButton, {}, output().characterRect(line0 + 7).center());
    EXPECT_EQ(fakes.clipboard.selectionText, "beta");
    EXPECT_EQ(fakes.clipboard.writes, 0);

    // Dragged from the end of the second line (far from the double click: no third click) back up.
    const QPoint from = output().characterRect(output().entry()->lineStart(1) + 10).topRight() + QPoint(2, 2);
    const QPoint to = output().characterRect(line0 + 6).topLeft() + QPoint(1, 2);
    QTest::mousePress(output().viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(output().viewport(), to);
    QTest::mouseRelease(output().viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(fakes.clipboard.selectionText, "beta gamma\nsecond line");
    EXPECT_EQ(fakes.clipboard.writes, 0);
}

TEST_F(DetailTest, ControlCInterruptsAnActiveChildOnlyWithoutASelectionAndOnlyOnce) {
    auto entry = run("trap", "trap 'echo got-int' INT; echo ready; while true; do sleep 0.1; done");
    ASSERT_TRUE(entry);
    makeView();
    ASSERT_TRUE(waitFor([&] { return bufferHas(*entry, "ready"); }));
    ASSERT_TRUE(synced(entry));
    output().setFocus();

    // With a selection Ctrl+C copies and sends nothing.
    output().selectAll();
    QTest::keyClick(&output(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(fakes.clipboard.text().isEmpty());
    EXPECT_EQ(bufferCount(*entry, "Sending SIGINT"), 0);

    // Without one it interrupts the child, once per press; the window's shortcut never sees it.
    output().clearSelection();
    QShortcut* windowShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), view.get());
    int windowActs = 0;
    QObject::connect(windowShortcut, &QShortcut::activated, [&] { ++windowActs; });
    QTest::keyClick(&output(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(bufferCount(*entry, "Sending SIGINT"), 1);
    EXPECT_EQ(windowActs, 0);
    EXPECT_TRUE(waitFor([&] { return bufferHas(*entry, "got-int"); }));

    // Ctrl+D ends the input; then a stopped process takes no Control keys (the window's shortcut may).
    QTest::keyClick(&output(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(bufferCount(*entry, "Sending EOF (Ctrl+D)"), 1);
    manager->forceStop(entry);
    ASSERT_TRUE(waitFor([&] { return !entry->status().isActive(); }));
    QTest::keyClick(&output(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(bufferCount(*entry, "Sending SIGINT"), 1);
    EXPECT_EQ(windowActs, 1);
}

} // namespace runyard::test

namespace runyard::test {

TEST_F(DetailTest, TheWindowsControlKeyHandlingSeesTheOutputsSelection) {
    auto entry = addEntry("selection");
    entry->appendOutput("some text", false);
    makeView();
    EXPECT_EQ(output().property("selectedText").toString(), "");
    output().selectAll();
    EXPECT_EQ(output().property("selectedText").toString(), "some text");
}

} // namespace runyard::test
