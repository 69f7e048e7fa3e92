// The windowed app's entry point. Whether this launch is the app or hands over to the running one is
// decided first, before any window or state exists.
#include <QApplication>
#include <csignal>
#include <unistd.h>

#include "Runyard/app/AppShell.h"
#include "Runyard/app/DisplayPlatform.h"
#include "Runyard/app/MainWindow.h"
#include "Runyard/app/SignalPipe.h"
#include "Runyard/app/SingleInstance.h"
#include "Runyard/app/StartupHeap.h"
#include "Runyard/design/AppIcon.h"
#include "Runyard/design/AppStyle.h"
#include "Runyard/engine/logging/Log.h"

// The exit status tells the outcomes apart: 0 after handing over, 1 when the display cannot be
// prepared or the running instance does not answer, otherwise whatever the event loop returns.
int main(int argc, char** argv) {
    namespace log = runyard::log;
    // The handler goes in first so that the error lines below already pass through it.
    log::installHandler();
    if (!runyard::display::prepareFromEnvironment()) return 1;
    using runyard::instance::Claim;
    const Claim claim = runyard::instance::claimOrHandOver();
    switch (claim.outcome) {
    case Claim::Outcome::handedOver: return 0;
    case Claim::Outcome::unanswered:
        log::toError(log::app(), "Runyard is already running but did not answer; try again in a moment.");
        return 1;
    case Claim::Outcome::unguarded:
        log::toError(log::app(), "Runyard: " + claim.folder.string() + " cannot be used; running without the single-instance guard.");
        break;
    case Claim::Outcome::primary: break;
    }
    // Reached only by a launch that goes on as the app, that is a primary or an unguarded one.
    runyard::startup::limitAllocatorArenas(runyard::startup::allocatorArenas);
    runyard::startup::prefaultHeap(runyard::startup::startupHeapBytes);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Runyard"));
    QApplication::setDesktopFileName(QStringLiteral("com.zorvane.Runyard"));
    QApplication::setWindowIcon(runyard::design::applicationIcon());
    // The event loop outlives the last window, so closing it does not end the runs; quitting has
    // to be requested explicitly.
    QApplication::setQuitOnLastWindowClosed(false);
    runyard::design::applyAppStyle(app);

    // Termination signals stop the runs as a confirmed quit does, without a question.
    runyard::SignalPipe signalPipe({SIGTERM, SIGHUP, SIGINT});
    // Declared after the application object, the shell is destroyed before it, as widgets require.
    runyard::AppShell shell;
    QObject::connect(&signalPipe, &runyard::SignalPipe::received, &shell,
                     [&shell](int) { shell.quitController().requestQuit(runyard::QuitController::Source::signal); });
    shell.quitController().watchApplication();

    runyard::InstanceServer server(claim.folder);
    // An unguarded launch never listens, so later launches cannot reach it. A failed listen is
    // only logged and the app still starts.
    if (claim.outcome == Claim::Outcome::primary) {
        if (!server.listen()) log::toError(log::app(), "Runyard: cannot listen for later launches.");
        QObject::connect(&server, &runyard::InstanceServer::reopenRequested, &shell, &runyard::AppShell::reopen);
    }
    shell.start();
    const int status = app.exec();
    // A negative descriptor means there is no lock to release. The lock stays open for the whole
    // event loop.
    if (claim.lockFd >= 0) ::close(claim.lockFd);
    return status;
}
