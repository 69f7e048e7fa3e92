// Quitting: the question, the stopping of the runs, the end of the event loop, and the signals.
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <csignal>

#include "Runyard/app/SignalPipe.h"
#include "Runyard/engine/state/ExternalChangeBridge.h"
#include "Runyard/services/DialogService.h"
#include "Runyard/services/UiServices.h"
#include "shared/platform/Notification.h"
#include "tests/app/ShellTestSupport.h"

namespace runyard::test {
namespace {

// Follows a quit from the request to the reported exit. Requests go to the shell's quit
// controller, the fake dialogs hold the question until a test answers it, and exits counts the
// exits asked for without ending the test process. While a command runs, a request asks first
// unless warnings are off or a signal sent it; the runs are then stopped, and the exit follows
// once they have ended, which is why most checks wait. A second fixture puts the real message
// boxes in place of the fakes, and the last test checks that the notification socket is gone after
// each way of quitting.
class QuitTest : public StartedShellTest {
  protected:
    QuitController& quit() { return shell->quitController(); }
};

TEST_F(QuitTest, NothingRunningQuitsAtOnceAndStoresTheFrame) {
    window().setGeometry(120, 140, 820, 640);
    quit().requestQuit();
    // With nothing to stop, the exit is reported before requestQuit returns, so no wait is needed.
    // A later request must not report it again.
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(fakes.dialogs.alerts.empty());
    ASSERT_TRUE(settings->loadWindowFrame());
    EXPECT_EQ(settings->loadWindowFrame()->size(), QSizeF(820, 640));
    quit().requestQuit();
    EXPECT_EQ(exits, 1);
}

TEST_F(QuitTest, TheMainWindowAsksAndCancelKeepsTheRun) {
    RunningProcessPtr entry = run("API");
    quit().requestQuit();
    ASSERT_EQ(fakes.dialogs.pendingAlerts.size(), 1u);
    // This refers into the list of unanswered alerts, and an answered alert leaves that list, so
    // its text is read before answerAlert.
    const ui::Alert& alert = fakes.dialogs.pendingAlerts.front().alert;
    EXPECT_EQ(alert.title, "Quit Runyard?");
    EXPECT_EQ(alert.message, "1 command(s) are still running: API. Quitting will terminate these processes.");
    EXPECT_TRUE(state().showQuitConfirmation());
    // A further request while the question shows does not ask twice.
    fakes.dialogs.answerAlert(1); // Cancel
    EXPECT_FALSE(state().showQuitConfirmation());
    EXPECT_FALSE(quit().isQuitting()); // a quit would have begun at once
    EXPECT_TRUE(entry->status().is(ProcessStatus::Kind::running));
    EXPECT_EQ(exits, 0);

    // Read while the run is alive, since the entry's process is not to be relied on after the quit
    // has stopped it.
    const int pid = entry->process->pid();
    quit().requestQuit();
    ASSERT_EQ(fakes.dialogs.pendingAlerts.size(), 1u);
    fakes.dialogs.answerAlert(0); // Quit Anyway
    EXPECT_TRUE(quit().isQuitting());
    ASSERT_TRUE(waitFor([&] { return exits == 1; }));
    EXPECT_TRUE(state().runningProcesses().empty());
    // Signal 0 delivers nothing and only asks whether the process exists, so a failing call means
    // it is gone.
    EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0; }));
}

TEST_F(QuitTest, QuitShortcutWhileTheQuestionShowsQuits) {
    run("API");
    quit().requestQuit();
    ASSERT_TRUE(state().showQuitConfirmation());
    // In the open main window a second request counts as agreement, so the quit goes on although
    // the alert was never answered.
    quit().requestQuit(); // the flag is still set: no second question
    EXPECT_EQ(fakes.dialogs.alerts.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return exits == 1; }));
}

TEST_F(QuitTest, WithTheWindowClosedItsOwnAlertAsks) {
    RunningProcessPtr entry = run("API");
    window().close();
    ASSERT_FALSE(window().isOpen());
    quit().requestQuit();
    ASSERT_EQ(fakes.dialogs.pendingAlerts.size(), 1u);
    // The flag belongs to the question of the open main window. With the window closed it stays
    // unset, and a repeated request is ignored instead of being taken as agreement.
    EXPECT_FALSE(state().showQuitConfirmation());
    quit().requestQuit(); // ignored while asking
    EXPECT_EQ(fakes.dialogs.alerts.size(), 1u);
    fakes.dialogs.answerAlert(1);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(entry->status().is(ProcessStatus::Kind::running));
    quit().requestQuit();
    fakes.dialogs.answerAlert(0);
    ASSERT_TRUE(waitFor([&] { return exits == 1; }));
}

// The real alerts: the window's own and the one shown with the window closed (from the tray).
class RealAlertQuitTest : public QuitTest {
  protected:
    void SetUp() override {
        QuitTest::SetUp();
        // Set after the base setup so that the real service is the one in use when the test asks
        // its question.
        ui::uiServices().dialogs = &dialogs;
    }
    void TearDown() override {
        // The fakes go back in before the base teardown, so the service pointer does not outlive
        // the dialogs member it refers to.
        ui::uiServices().dialogs = &fakes.dialogs;
        QuitTest::TearDown();
    }
    static QMessageBox* shownBox() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
        return nullptr;
    }
    ui::WidgetDialogService dialogs;
};

TEST_F(RealAlertQuitTest, WithTheWindowClosedTheAlertStaysOnTopAndCtrlQQuits) {
    run("API");
    window().close();
    quit().requestQuit();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitFor([&] { return (box = shownBox()) != nullptr; }));
    // With the main window closed the alert has no visible window to stay in front of, so it must
    // keep itself above other windows.
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(box->isModal());
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    QTest::keyClick(box, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return exits == 1; }));
}

TEST_F(RealAlertQuitTest, CtrlQInTheMainWindowsOwnAlertQuitsOnce) {
    RunningProcessPtr entry = run("API");
    quit().requestQuit();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitFor([&] { return (box = shownBox()) != nullptr; }));
    EXPECT_EQ(box->parentWidget(), &window());
    EXPECT_TRUE(state().showQuitConfirmation());
    box->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == box; }));
    QTest::keyClick(box, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return exits == 1; }));
    EXPECT_TRUE(state().runningProcesses().empty());
    // Ctrl+Q must both close the box and quit, and the single exit below shows that the key was
    // not handled a second time by the window behind it.
    EXPECT_EQ(shownBox(), nullptr);
    EXPECT_EQ(exits, 1);
}

TEST_F(QuitTest, WarningsOffStopsWithoutAQuestion) {
    settings->setWarnOnExitIfRunning(false);
    run("API");
    quit().requestQuit();
    EXPECT_TRUE(fakes.dialogs.alerts.empty());
    ASSERT_TRUE(waitFor([&] { return exits == 1; }));
}

TEST_F(QuitTest, AChildIgnoringSigtermIsKilledAfterAboutTenSeconds) {
    RunningProcessPtr entry = run("Stubborn", "sh -c 'trap \"echo TERM ignored\" TERM; echo armed; while :; do sleep 0.2; done'");
    // "armed" is printed after the trap is set. A SIGTERM sent earlier would end the shell at once
    // and the long wait would never be reached.
    ASSERT_TRUE(waitFor([&] { return hasLine(*entry, "armed"); }));
    const int pid = entry->process->pid();
    settings->setWarnOnExitIfRunning(false);
    QElapsedTimer clock;
    clock.start();
    quit().requestQuit();
    // The child had its SIGTERM and lives on: the app waits for it.
    ASSERT_TRUE(waitFor([&] { return hasLine(*entry, "TERM ignored"); }));
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(::kill(pid, 0), 0);
    ASSERT_TRUE(waitFor([&] { return exits == 1; }, 60000));
    // The bound lies half a second under ten seconds to leave room for the timer. There is no
    // upper check except the 60 second limit of the wait, so a slow machine does not fail.
    EXPECT_GE(clock.elapsed(), 9500);
    EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0; }));
}

TEST_F(QuitTest, SigtermEndsTheAppInOrderWithoutAQuestion) {
    // The pipe must exist before the signals are raised, because the default action of SIGTERM
    // would end the test process.
    SignalPipe pipe({SIGTERM, SIGHUP, SIGINT});
    QObject::connect(&pipe, &SignalPipe::received, &quit(), [this](int) { quit().requestQuit(QuitController::Source::signal); });
    RunningProcessPtr entry = run("API");
    const int pid = entry->process->pid();
    ::raise(SIGTERM);
    ::raise(SIGTERM); // repeated signals are one quit
    ASSERT_TRUE(waitFor([&] { return exits == 1; }));
    EXPECT_TRUE(fakes.dialogs.alerts.empty());
    EXPECT_FALSE(state().showQuitConfirmation());
    EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0; }));
    // The exit may come after the first signal alone. Only when the second has been read as well
    // does a count of 1 prove that it was ignored.
    ASSERT_TRUE(waitPastDeferredSteps(0)); // both signals' notices have been read
    EXPECT_EQ(exits, 1);
}

TEST_F(QuitTest, OneMainWindowAlertAtATime) {
    RunningProcessPtr entry = run("API");
    state().setAlertError(AppError::exportFailed("disk full"));
    state().setAlertError(AppError::exportFailed("disk full")); // the same error: one alert
    ASSERT_EQ(fakes.dialogs.pendingAlerts.size(), 1u);
    EXPECT_EQ(fakes.dialogs.pendingAlerts.front().alert.message, "Export Failed: disk full");
    // The question is held back, not dropped: it appears as soon as the error alert is answered,
    // and an error raised during the question waits in the same way.
    quit().requestQuit(); // waits for the error alert
    EXPECT_EQ(fakes.dialogs.pendingAlerts.size(), 1u);
    fakes.dialogs.answerAlert(0);
    EXPECT_FALSE(state().alertError());
    ASSERT_EQ(fakes.dialogs.pendingAlerts.size(), 1u);
    EXPECT_EQ(fakes.dialogs.pendingAlerts.front().alert.title, "Quit Runyard?");
    // An error during the question waits for it.
    state().setAlertError(AppError::storageError("gone"));
    EXPECT_EQ(fakes.dialogs.pendingAlerts.size(), 1u);
    fakes.dialogs.answerAlert(1);
    ASSERT_EQ(fakes.dialogs.pendingAlerts.size(), 1u);
    EXPECT_EQ(fakes.dialogs.pendingAlerts.front().alert.title, "Error");
    fakes.dialogs.answerAlert(0);
    EXPECT_EQ(exits, 0);
    // The quit was cancelled, so API is still running and has to be stopped by the test.
    engine().forceStop(entry);
    EXPECT_TRUE(waitFor([&] { return !entry->status().isActive(); }));
}

// Built on the plain fixture because each way of quitting needs a fresh shell, made and started
// inside the loop.
TEST_F(ShellTest, EveryCleanQuitRemovesTheChangeNotificationSocket) {
    // This process's observer sockets ("<name>.<pid>", or "<name>.<pid>-<n>" for a later observer).
    const std::string own = std::string(platform::commandsChangedNotificationName) + "." + std::to_string(::getpid());
    auto socketLeft = [&] {
        // A missing folder gives an empty walk instead of an exception, and so counts as no socket
        // left.
        std::error_code ignored;
        for (const auto& item : std::filesystem::directory_iterator(env.runtimeHome() / "runyard-notify", ignored))
            if (item.path().filename().string().rfind(own, 0) == 0) return true;
        return false;
    };
    std::vector<std::pair<std::string, std::function<void()>>> ways{
        {"the menu", [this] {
             for (QAction* action : window().findChildren<QAction*>())
                 if (action->text() == QStringLiteral("Quit Runyard")) action->trigger();
         }},
        {"Ctrl+Q", [this] { QTest::keyClick(&window(), Qt::Key_Q, Qt::ControlModifier); }},
        {"SIGTERM", [] { ::raise(SIGTERM); }},
    };
    for (const auto& [way, quitNow] : ways) {
        // The counter carries over from the round before, and the wait for 1 would otherwise
        // succeed at once.
        exits = 0;
        // The observer is process-wide: one an earlier test started has its socket in that test's folder.
        ExternalChangeBridge::shared().stopObserving();
        makeShell();
        SignalPipe pipe({SIGTERM});
        QObject::connect(&pipe, &SignalPipe::received, &shell->quitController(),
                         [this](int) { shell->quitController().requestQuit(QuitController::Source::signal); });
        shell->start();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window())) << way;
        // Without a socket at this point, its absence after the quit would prove nothing.
        ASSERT_TRUE(socketLeft()) << way;
        quitNow();
        ASSERT_TRUE(waitFor([&] { return exits == 1; })) << way;
        // Checked without a wait, so the socket must already be removed when the exit is reported.
        EXPECT_FALSE(socketLeft()) << way;
    }
}

} // namespace
} // namespace runyard::test
