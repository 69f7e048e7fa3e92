// Measures the app's shell; prints its numbers.
//   app_shell_bench launch [runs]   launch to first painted main window (500 restored entries, 50
//                                   separators; `app_launch_probe`, linked as the app is) next to a
//                                   bare Qt window, and the second launch
//   app_shell_bench panel           the tray panel, the menus, quitting and the divider, in-process
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runyard/app/AppIntegrations.h"
#include "Runyard/app/AppShell.h"
#include "Runyard/app/MainMenus.h"
#include "Runyard/app/MainWindow.h"
#include "Runyard/app/SingleInstance.h"
#include "Runyard/app/TrayController.h"
#include "Runyard/app/TrayIcon.h"
#include "Runyard/design/AppStyle.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "shared/catalogue/CatalogueDatabase.h"
#include "tests/gui_support/PlaceholderViews.h"
#include "bench/support/BenchTree.h"
#include "bench/support/MemorySize.h"

namespace fs = std::filesystem;
using namespace runyard;
using runyard::bench::residentKb;

namespace {

// Takes the values by copy, so sorting leaves the caller's vector alone. For an even count the
// upper of the two middle values is returned: {1, 2, 3, 4} gives index 2, which is 3. No values
// give 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The catalogue of an earlier session: `commands` saved commands in the sidebar, `separators` sections.
void writeCatalogue(int commands, int separators) {
    CatalogueDatabase database(StorageLocation::local(), CatalogueDatabase::openDatabase(StorageLocation::local()));
    database.write([&](db::Connection& c) {
        std::vector<SidebarProcess> rows;
        std::vector<SidebarSeparator> sections;
        // Ids of separators and rows mixed in sidebar order; the two lists alone would not tell
        // which section a row falls in.
        std::vector<platform::Uuid> order;
        for (int i = 0; i < commands; ++i) {
            // A section opens before every (commands / separators)th command: with 500 and 50 that
            // is every tenth, so "Group 49" stands before "Command 490". The size check matters
            // when the division leaves a remainder: 7 commands and 3 separators give a step of 2,
            // and i = 6 would open a fourth section. `separators` must not exceed `commands`, or
            // the step becomes 0.
            if (separators > 0 && i % (commands / separators) == 0 && int(sections.size()) < separators) {
                sections.push_back({platform::Uuid::random(), "Group " + std::to_string(sections.size()), std::nullopt, 0});
                order.push_back(sections.back().id);
            }
            CommandConfig config;
            config.name = "Command " + std::to_string(i);
            config.command = i % 2 ? "npm run dev" : "python3 -m http.server " + std::to_string(8000 + i);
            config.workingDirectory = "/tmp";
            config.sortOrder = i;
            // The command is saved before the row that refers to its id.
            config.save(c);
            SidebarProcess row;
            row.id = platform::Uuid::random();
            row.commandConfigId = config.id;
            row.displayName = config.name;
            rows.push_back(row);
            order.push_back(row.id);
        }
        CatalogueDatabase::saveSidebarItems(c, rows, sections, order);
    });
}

// One timed start; `kb` stays 0 when the child printed no figure.
struct Launch {
    double ms = 0;
    long kb = 0;
};

Launch launchOnce(const QString& program, const QStringList& arguments) {
    QProcess process;
    QElapsedTimer clock;
    // Started before the process is, so creating the process and loading its libraries are part of
    // the time.
    clock.start();
    process.start(program, arguments);
    process.waitForStarted(30000);
    QByteArray out;
    // The output may come in pieces, so it is gathered until the word appears. If the child ends
    // or stays silent for 60 s, the wait fails and the loop ends without it.
    while (!out.contains("painted") && process.waitForReadyRead(60000))
        out += process.readAllStandardOutput();
    // Taken before waiting for the child to end, so its shutdown is not timed.
    Launch result{double(clock.nsecsElapsed()) / 1e6, 0};
    // The searched text is 8 characters long, so the figure starts at `at + 8`; "painted 51200"
    // gives 51200.
    const int at = out.indexOf("painted ");
    if (at >= 0) result.kb = out.mid(at + 8).trimmed().toLong();
    process.waitForFinished(30000);
    return result;
}

int launch(int runs) {
    const bench::BenchTree tree("shell-bench");
    writeCatalogue(500, 50);
    const QString folder = QCoreApplication::applicationDirPath();
    std::vector<double> bareMs, appMs, bareKb, appKb;
    // The two programs take turns, so a machine that slows down or speeds up during the run
    // affects both series alike.
    for (int i = 0; i < runs; ++i) {
        const Launch bare = launchOnce(folder + "/app_bare_window", {});
        const Launch app = launchOnce(folder + "/app_launch_probe", {});
        bareMs.push_back(bare.ms);
        appMs.push_back(app.ms);
        bareKb.push_back(double(bare.kb));
        appKb.push_back(double(app.kb));
    }
    std::printf("platform %s, %d runs (medians)\n", qgetenv("QT_QPA_PLATFORM").constData(), runs);
    std::printf("launch to first paint: bare %.0f ms, app %.0f ms, ratio %.2f\n", median(bareMs), median(appMs),
                median(appMs) / median(bareMs));
    // The children report kilobytes: a median of 51200 is printed as 50.0 MB.
    std::printf("resident at first paint: bare %.1f MB, app %.1f MB, difference %.1f MB\n", median(bareKb) / 1024,
                median(appKb) / 1024, (median(appKb) - median(bareKb)) / 1024);

    // The second launch: the first app runs; time from starting the second to its end (it has handed
    // over once the first answered, right after showing its window).
    QProcess first;
    first.start(folder + "/Runyard", {});
    first.waitForStarted(30000);
    const fs::path socket = instance::socketPath(instance::runtimeFolder());
    // The socket file shows that the first app has come up far enough to be found. The loop waits
    // at most 600 × 50 ms, which is 30 s, and then goes on either way.
    for (int i = 0; i < 600 && !fs::exists(socket); ++i)
        QTest::qWait(50);
    // One more second lets start-up work still under way in the first app settle before the timing
    // begins.
    QTest::qWait(1000);
    std::vector<double> secondMs;
    for (int i = 0; i < runs; ++i) {
        QProcess second;
        QElapsedTimer clock;
        clock.start();
        second.start(folder + "/Runyard", {});
        second.waitForFinished(30000);
        secondMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        // A failed second launch is reported, but its time still goes into the median.
        if (second.exitCode() != 0) std::printf("second launch ended with %d\n", second.exitCode());
    }
    std::printf("second launch to the first's window shown: %.0f ms\n", median(secondMs));
    // QProcess kills a child that is still running when it is destroyed; asking first and waiting
    // lets the app end by itself.
    first.terminate();
    first.waitForFinished(30000);
    return 0;
}

// A tray icon that shows nothing. It says a tray is available, remembers its visibility and counts
// setIcon calls in `sets`, so that panel() needs no desktop tray and can tell how many icon
// updates a change caused.
class QuietTray final : public TrayIcon {
  public:
    bool isTrayAvailable() const override { return true; }
    void setVisible(bool value) override { visible_ = value; }
    bool isVisible() const override { return visible_; }
    void setIcon(const QIcon&) override { ++sets; }
    void setToolTip(const QString&) override {}
    QRect geometry() const override { return QRect(1800, 0, 38, 24); }
    int sets = 0;

  private:
    bool visible_ = false;
};

// Runs the whole shell in this process and takes its measurements one after another on the same
// state. The order matters: the menu loop needs the entries added for the panel timings, and the
// quit step comes last because it stops every entry.
int panel(int argc, char** argv) {
    QApplication app(argc, argv);
    design::applyAppStyle(app);
    const bench::BenchTree tree("shell-bench");
    const fs::path& root = tree.root;
    SettingsStore settings(root / "config" / "com.zorvane.Runyard.json");
    settings.setShowInMenuBar(true);
    int exits = 0;
    ShellOptions options;
    options.views = placeholderViews();
    auto tray = std::make_unique<QuietTray>();
    // Ownership moves into the options on the next line, so this pointer is kept to read the
    // counter later; it must not be used after the shell has dropped its tray.
    QuietTray* trayIcon = tray.get();
    options.trayIcon = std::move(tray);
    options.settings = &settings;
    // Counting instead of ending the program lets the last step see when the shell wants to exit,
    // and still print its time.
    options.exit = [&] { ++exits; };
    AppShell shell(std::move(options));
    shell.start();
    (void)QTest::qWaitForWindowExposed(&shell.mainWindow());
    AppState& state = shell.state();

    auto addCommands = [&](int count) {
        for (int i = 0; i < count; ++i) {
            CommandConfig config;
            // Numbering by the saved count carries on between calls, so the second batch does not
            // repeat the names of the first.
            config.name = "Command " + std::to_string(state.savedCommands().size());
            config.command = i % 2 ? "npm run dev" : "cargo watch -x run";
            config.workingDirectory = "/tmp";
            state.saveCommand(config);
            auto entry = RunningProcess::createFromCommand(config, std::nullopt, 100);
            // Every third entry is running, beginning with i = 0. The status step further down
            // relies on the first entry being one of them.
            entry->setStatus(i % 3 ? ProcessStatus::stopped() : ProcessStatus::running());
            state.appendProcess(entry);
        }
    };
    // Gives the median of nine openings, each timed from the call to openPanel() until the panel
    // is exposed and pending events are handled. Closing falls outside the clock.
    auto timeOpen = [&] {
        std::vector<double> samples;
        for (int i = 0; i < 9; ++i) {
            QElapsedTimer clock;
            clock.start();
            shell.tray().openPanel();
            (void)QTest::qWaitForWindowExposed(shell.tray().panel());
            QApplication::processEvents();
            samples.push_back(double(clock.nsecsElapsed()) / 1e6);
            shell.tray().closePanel();
            // Objects handed to deleteLater() wait for the event loop that created them to regain
            // control, which does not happen inside this function. Sending those events by hand
            // keeps closed panels from piling up and weighing on later samples.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return median(samples);
    };
    addCommands(100);
    std::printf("tray panel, 100 saved commands: opened and painted in %.1f ms\n", timeOpen());
    // Added to the 100 already there, which makes 500.
    addCommands(400);
    std::printf("tray panel, 500 saved commands: opened and painted in %.1f ms\n", timeOpen());

    // The panel has been opened 18 times by now, nine for each timing, so memory taken only on
    // first use should not show up as growth.
    const long before = residentKb();
    for (int i = 0; i < 50; ++i) {
        shell.tray().openPanel();
        QApplication::processEvents();
        shell.tray().closePanel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("50 opens and closes: resident memory grew by %.2f MB\n", double(residentKb() - before) / 1024);

    shell.tray().openPanel();
    // Lets the opening paint first, so that its repaints are in the counter before it is read.
    QApplication::processEvents();
    TrayPanelList* list = shell.tray().panel()->list();
    const int repaints = list->rowRepaints();
    const int sets = trayIcon->sets;
    RunningProcessPtr running = state.runningProcesses().front(); // running, saved
    running->setStatus(ProcessStatus::runningPreCommand());
    std::printf("a status change that keeps the summary: %d row repaint(s), %d icon set(s)\n", list->rowRepaints() - repaints,
                trayIcon->sets - sets);
    shell.tray().closePanel();

    std::vector<double> menuMs;
    // Uses the first 200 of the 500 entries. Each round picks a different entry from the one
    // before, so the selection really changes.
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        state.setSelectedProcessId(state.runningProcesses()[size_t(i)]->id());
        // The update that the next turn of the event loop would run, run now to be timed.
        shell.mainWindow().menus().refreshNow();
        menuMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("Commands menu updated after a selection change: median %.2f ms, worst %.2f ms\n", median(menuMs),
                *std::max_element(menuMs.begin(), menuMs.end()));

    // A two-second drag of the divider: settings writes.
    int writes = 0;
    // The comparison adds 1 for the sidebar's width and 0 for any other setting.
    QObject::connect(&settings, &SettingsStore::settingChanged, [&](const QString& key) { writes += key == "sidebarWidth"; });
    QSplitter* splitter = shell.mainWindow().splitter();
    // In a QSplitter handle 0 lies before the first widget and is always hidden; handle 1 is the
    // one between the first two.
    QWidget* handle = splitter->handle(1);
    const QPoint start = handle->rect().center();
    // The drag is made of events sent straight to the handle. A press names the left button both
    // as its cause and as held, a move has no cause but keeps it held, and a release names it as
    // the cause with nothing held any more.
    QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QElapsedTimer drag;
    drag.start();
    int step = 0;
    while (drag.elapsed() < 2000) {
        // The offset runs from -20 to 19 pixels and then jumps back to -20, so the pointer is at a
        // new place on every move.
        const QPoint at = start + QPoint((step++ % 40) - 20, 0);
        QMouseEvent move(QEvent::MouseMove, at, handle->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        // About 60 moves a second. The wait also runs the event loop, so timers in the app can
        // fire during the drag as they would under a real one.
        QTest::qWait(16);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    std::printf("a 2 s divider drag (%d moves): %d settings writes\n", step, writes);

    // Quit with nothing running.
    for (const auto& entry : state.runningProcesses())
        entry->setStatus(ProcessStatus::stopped());
    QElapsedTimer quit;
    quit.start();
    shell.quitController().requestQuit();
    // The exit may be asked for only in a later turn of the event loop, so events are handled
    // until the callback has counted. After 5 s the loop gives up, and the time printed is then
    // about 5000 ms.
    while (exits == 0 && quit.elapsed() < 5000)
        QApplication::processEvents();
    std::printf("quit with nothing running: ended in %.1f ms\n", double(quit.nsecsElapsed()) / 1e6);
    return 0;
}

} // namespace

// The mode is settled before any application object exists, since Qt allows only one at a time.
// Launching needs just a QCoreApplication, because the windows belong to the child processes,
// while panel() creates a full QApplication. Without arguments the panel measurements run;
// `launch` alone makes 9 runs.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "panel";
    if (mode == "launch") {
        QCoreApplication app(argc, argv);
        return launch(argc > 2 ? std::atoi(argv[2]) : 9);
    }
    return panel(argc, argv);
}
