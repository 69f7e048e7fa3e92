// The app's start-up over the catalogue that `app_shell_bench launch` wrote, ending at the main window's
// first paint: prints "painted <resident KB>" and ends. Linked like the app itself (same libraries and
// link options), so it loads what the app loads.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Runyard/app/AppShell.h"
#include "Runyard/app/MainWindow.h"
#include "Runyard/app/StartupHeap.h"
#include "Runyard/design/AppStyle.h"
#include "PaintProbe.h"

namespace {

// With RUNYARD_PROBE_STEPS set, the monotonic clock at each step goes to standard error.
void step(const char* name) {
    static const bool enabled = std::getenv("RUNYARD_PROBE_STEPS") != nullptr;
    if (!enabled) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "step %s %lld\n", name, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

} // namespace

int main(int argc, char** argv) {
    step("main");
    runyard::startup::prefaultHeap(runyard::startup::startupHeapBytes);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    step("application");
    runyard::design::applyAppStyle(app);
    step("style");
    runyard::AppShell shell;
    step("shell");
    runyard::bench::FirstPaintProbe paint([] { step("painted"); });
    shell.mainWindow().installEventFilter(&paint);
    shell.start();
    step("started");
    return app.exec();
}
