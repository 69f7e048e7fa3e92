// The main window's Control keys on the selected process, sent to the focused widget as a user would.
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>

#include "Runyard/app/ControlKeys.h"
#include "tests/app/ShellTestSupport.h"

namespace runyard::test {
namespace {

// The decision takes all it depends on as arguments, so the table needs no window and no process.
TEST(ControlKeyActionTest, Decisions) {
    using A = ControlKeyAction;
    // Named variables because the cases hold pointers to them; a null pointer stands for no
    // selected process.
    const ProcessStatus running = ProcessStatus::running(), stopped = ProcessStatus::stopped(),
                        restarting = ProcessStatus::restarting(2), crashed = ProcessStatus::crashed(1);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat, palette;
        const ProcessStatus* status;
        bool selection;
        A expected;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // Ctrl+R with Alt still restarts but with Shift does not. A restarting process counts as live:
    // Ctrl+D reaches it, and Ctrl+R gives restartRunning, where a crashed or stopped one gives
    // restart.
    const Case cases[] = {
        {Qt::Key_C, ctrl, false, false, &running, false, A::interrupt},
        {Qt::Key_C, ctrl, false, false, &running, true, A::none}, // copies the selection
        {Qt::Key_C, ctrl, false, false, &stopped, false, A::none},
        {Qt::Key_D, ctrl, false, false, &restarting, false, A::endOfInput},
        {Qt::Key_D, ctrl, false, false, &crashed, false, A::none},
        {Qt::Key_R, ctrl, false, false, &running, false, A::restartRunning},
        {Qt::Key_R, ctrl, false, false, &restarting, false, A::restartRunning},
        {Qt::Key_R, ctrl, false, false, &crashed, false, A::restart},
        {Qt::Key_R, ctrl | Qt::AltModifier, false, false, &stopped, false, A::restart},
        {Qt::Key_R, ctrl | Qt::ShiftModifier, false, false, &stopped, false, A::none},
        {Qt::Key_R, Qt::NoModifier, false, false, &stopped, false, A::none},
        {Qt::Key_R, ctrl, true, false, &stopped, false, A::none},  // held key
        {Qt::Key_R, ctrl, false, true, &stopped, false, A::none},  // palette open
        {Qt::Key_R, ctrl, false, false, nullptr, false, A::none},  // nothing selected
        {Qt::Key_X, ctrl, false, false, &running, false, A::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controlKeyAction(c.key, c.modifiers, c.repeat, c.palette, c.status, c.selection), c.expected)
            << "key " << c.key << " modifiers " << int(c.modifiers);
}

// Puts two plain widgets in place of the sidebar and the detail pane, so that the tests decide
// which has the focus and whether text is selected. The factories must be set before makeShell.
// The widgets are created with the parent they are given, which owns them, so the pointers kept
// here are valid just as long as it lives.
class KeysTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        ViewFactories views = placeholderViews();
        views.sidebar = [this](AppState&, QWidget* parent) {
            list = new QListWidget(parent);
            list->addItems({"API", "Worker"});
            return list;
        };
        views.detail = [this](AppState&, QWidget* parent) {
            output = new QPlainTextEdit(parent);
            output->setReadOnly(true);
            output->setPlainText("some output line");
            return output;
        };
        makeShell(views);
        shell->start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        window().activateWindow();
    }
    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier, bool repeat = false) {
        target->setFocus();
        // The text is the control character a keyboard would send: Ctrl+C gives C - A + 1 = 3,
        // Ctrl+D gives 4. This holds for the letter keys alone. sendEvent goes straight to the
        // widget, past Qt's shortcut lookup, and returns when the key has been handled.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(QChar(key - Qt::Key_A + 1)), repeat);
        QApplication::sendEvent(target, &event);
    }
    QListWidget* list = nullptr;
    QPlainTextEdit* output = nullptr;
};

TEST_F(KeysTest, ControlCInterruptsUnlessTextIsSelected) {
    // The trap keeps the shell alive through SIGINT, so the same process is still running for the
    // later keys.
    RunningProcessPtr entry = run("API", "trap 'echo got-int' INT; while :; do sleep 0.2; done");
    press(output, Qt::Key_C);
    EXPECT_TRUE(hasLine(*entry, "⏹ Sending SIGINT (Ctrl+C)..."));
    // Cleared so that the same line, if found after the next key, can only come from that key.
    entry->clearOutput();

    output->selectAll();
    press(output, Qt::Key_C);
    EXPECT_FALSE(hasLine(*entry, "⏹ Sending SIGINT (Ctrl+C)..."));

    press(list, Qt::Key_D);
    EXPECT_TRUE(hasLine(*entry, "⏹ Sending EOF (Ctrl+D)..."));

    // A held key repeats nothing; with the palette open the keys do nothing here.
    entry->clearOutput();
    press(list, Qt::Key_C, Qt::ControlModifier, true);
    state().setCommandPaletteVisible(true);
    press(list, Qt::Key_C);
    EXPECT_FALSE(hasLine(*entry, "⏹ Sending SIGINT (Ctrl+C)..."));
    state().setCommandPaletteVisible(false);
    engine().forceStop(entry);
    EXPECT_TRUE(waitFor([&] { return !entry->status().isActive(); }));
}

TEST_F(KeysTest, ControlRRestartsRunningAndStoppedProcesses) {
    RunningProcessPtr entry = run("API");
    press(list, Qt::Key_R);
    EXPECT_TRUE(hasLine(*entry, "🔄 Restarting (sending SIGTERM)..."));
    // Waits for the restart line first, because the status was running before the key too and
    // could satisfy the next wait too early.
    ASSERT_TRUE(waitFor([&] { return hasLine(*entry, "🔄 Restarting... (restart #1)"); }));
    ASSERT_TRUE(waitFor([&] { return entry->status().is(ProcessStatus::Kind::running); }));
    ASSERT_TRUE(waitFor([&] { return programOf(*entry) == "sleep"; })); // a starting shell ignores SIGTERM

    engine().stop(entry);
    ASSERT_TRUE(waitFor([&] { return entry->status().is(ProcessStatus::Kind::stopped); }));
    // Stopped: the menu's Restart item takes Ctrl+R as its shortcut; sent as a key press it still restarts.
    press(output, Qt::Key_R);
    // The count goes on across a stop: the restart above was #1, so this one is #2.
    EXPECT_TRUE(waitFor([&] { return hasLine(*entry, "🔄 Restarting... (restart #2)"); }));
    // Ended and waited for, so that the restarted process doesn't outlive the test.
    engine().forceStop(entry);
    EXPECT_TRUE(waitFor([&] { return !entry->status().isActive(); }));
}

} // namespace
} // namespace runyard::test
