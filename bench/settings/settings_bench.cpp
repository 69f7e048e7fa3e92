// Usage: settings_bench [font folder]
// Runs on the offscreen platform (or the one QT_QPA_PLATFORM names) in a temporary HOME; every font
// file under the optional folder is added first, to measure the family list over many families.
// Prints one line per measure.
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPixmapCache>
#include <malloc.h>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. posix_spawn reads it at the moment of the call, so
// the child sees the HOME, PATH and XDG values that main has set by then.
extern char** environ;
#include <vector>

#include "Runyard/design/AppStyle.h"
#include "Runyard/design/OutputFont.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/settings/TerminalAppManager.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/integrations/CLIInstallManager.h"
#include "Runyard/integrations/RunScript.h"
#include "Runyard/integrations/SkillInstallManager.h"
#include "Runyard/integrations/TerminalLauncher.h"
#include "Runyard/services/UiServices.h"
#include "Runyard/settings/CLIToolsSettingsView.h"
#include "Runyard/settings/SettingsView.h"
#include "Runyard/settings/SettingsWindow.h"
#include "bench/support/MemorySize.h"

using namespace runyard;
using bench::residentKb;
namespace fs = std::filesystem;

namespace {

// Keeps the fraction of a millisecond: 1,500,000 ns gives 1.5, where QElapsedTimer::elapsed()
// would give 1.
double ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// Samples of one measure, in milliseconds. Both results need at least one value, so add() comes
// first.
struct Stats {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    // Sorts the samples in place, so their order of arrival is lost after the first call. With an
    // even count it takes the upper of the two middle values: 210 samples give index 105, the
    // 106th smallest.
    double median() {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    double max() { return *std::max_element(values.begin(), values.end()); }
};

// The stream is a temporary that closes at the end of its statement. The script is therefore
// complete, and no longer open for writing, before it can be run; Linux refuses to execute a file
// that is still open for writing.
fs::path writeExecutable(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
    return path;
}

// A private HOME and XDG folders for the run, removed at the end.
struct TemporaryHome {
    fs::path root;
    TemporaryHome() {
        // mkdtemp replaces the X's in the buffer it is given, hence a writable string of our own
        // instead of a literal.
        std::string pattern = (fs::temp_directory_path() / "runyard-settings-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        for (auto [name, folder] : {std::pair{"HOME", "home"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},
                                    {"XDG_RUNTIME_DIR", "run"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_DIRS", "share"}}) {
            fs::create_directories(root / folder);
            // The XDG specification wants the runtime folder open to its owner alone; the other
            // folders simply get the same mode.
            fs::permissions(root / folder, fs::perms::owner_all, fs::perm_options::replace);
            ::setenv(name, (root / folder).c_str(), 1);
        }
    }
    ~TemporaryHome() {
        // The overload with an error code reports a failed removal without throwing, which matters
        // in a destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path home() const { return root / "home"; }
    fs::path configHome() const { return root / "config"; }
};

// Longest gap between 2 ms timer ticks while `work` runs the event loop for `durationMs`.
double longestStall(int durationMs) {
    QElapsedTimer clock;
    clock.start();
    // Starting from zero makes the wait for the first tick count as a gap too. A loop that is
    // never held up gives about 2 ms, the timer's own interval; a handler that blocks for 40 ms
    // shows up as 40 or a little more.
    double last = 0, worst = 0;
    QTimer tick;
    tick.setInterval(2);
    // The handler writes to locals by reference. The timer is declared after them and so destroyed
    // before them, which ends the connection while they still exist.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        double now = ms(clock);
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start();
    while (ms(clock) < durationMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared first so that it is destroyed last: the application, the store and the state below
    // are gone before their folders are removed.
    TemporaryHome env;
    fs::path bin = env.root / "bin";
    // This folder goes to the front of PATH, so a lookup by name finds these scripts before any
    // installed terminal, and starting one ends at once without opening a window.
    for (const char* program : {"x-terminal-emulator", "kitty", "alacritty"}) writeExecutable(bin / program, "exit 0\n");
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("SHELL", writeExecutable(bin / "slow-shell", "sleep 3\nprintf '%s' \"__RY_PATH__/usr/bin\"\n").c_str(), 1);

    // Comes after the environment is set up, because Qt chooses its platform plugin from
    // QT_QPA_PLATFORM while the application object is constructed. The font calls below in turn
    // need that object.
    QApplication app(argc, argv);
    design::applyAppStyle(app);

    // The monospace family list, with the plain W/i measure over every family for comparison.
    if (argc > 1) {
        QDirIterator files(QString::fromLocal8Bit(argv[1]), {"*.ttf", "*.otf", "*.ttc"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) QFontDatabase::addApplicationFont(files.next());
    }
    // Read after the optional folder has been added, so both timed passes cover those families as
    // well.
    const QStringList all = QFontDatabase::families();
    QElapsedTimer timer;
    timer.start();
    const QStringList monospace = design::computeMonospaceFontFamilies();
    const double listMs = ms(timer);
    timer.restart();
    int plain = 0;
    for (const QString& family : all) {
        QFontMetricsF metrics(QFont(family, 12));
        // A family counts as monospace when its widest and narrowest usual letters advance
        // equally; the tolerance absorbs floating-point rounding.
        if (std::abs(metrics.horizontalAdvance('W') - metrics.horizontalAdvance('i')) < 0.01) ++plain;
    }
    const double plainMs = ms(timer);
    std::printf("font families: %lld installed, %lld monospace; list %.1f ms (plain W/i over all: %.1f ms, %d)\n",
                qlonglong(all.size()), qlonglong(monospace.size()), listMs, plainMs, plain);
    // The result is dropped: whatever a first call costs is paid here, ahead of the timed
    // openings.
    design::monospaceFontFamilies();

    SettingsStore store(env.configHome() / "com.zorvane.Runyard.json");
    // The state receives a plain pointer to the store, so the store is declared before it and
    // outlives it.
    AppState state(std::make_shared<CatalogueDatabase>(StorageLocation::local()), &store);
    CLIInstallManager cli({env.home(), env.root / "app"});
    SkillInstallManager skill({env.home(), env.root / "resources"});
    // Handles what the constructors may have posted, so that it isn't charged to the first
    // opening.
    QCoreApplication::processEvents();

    // Build and first paint; a tab switch; memory over 50 openings.
    Stats build, tabSwitch;
    long rssBefore = 0;
    std::vector<long> trend, heapTrend;
    // Counts the bytes held by live allocations. Resident memory also includes freed pages that
    // the allocator keeps, so the two series together tell real growth from retained memory.
    auto heapInUseKb = [] { return long(::mallinfo2().uordblks / 1024); };
    for (int i = 0; i < 210; ++i) {
        if (i == 10) rssBefore = residentKb();
        // True at i = 10, 60, 110 and 160. With the reading after the loop that makes five points,
        // each 50 openings after the one before; the first is the baseline and should print close
        // to zero.
        if (i % 50 == 10) {
            trend.push_back(residentKb());
            heapTrend.push_back(heapInUseKb());
        }
        timer.restart();
        auto* window = new SettingsWindow(state, cli, skill);
        window->show();
        QApplication::processEvents();
        // Renders the whole window into a pixmap before it returns, so the sample includes the
        // painting even when the platform shows nothing.
        window->grab();
        build.add(ms(timer));
        // Tab 1 comes first because selecting the tab that is already current changes nothing.
        // Each opening adds two samples, 420 in all.
        for (int tab : {1, 0}) {
            timer.restart();
            window->view()->setCurrentIndex(tab);
            QApplication::processEvents();
            window->grab();
            tabSwitch.add(ms(timer));
        }
        window->close();
        QApplication::processEvents();
        // Outside a running event loop, processEvents() leaves deferred deletions waiting, so they
        // are sent explicitly here, for all receivers. Without this, windows that delete
        // themselves on closing would pile up and the memory series would measure them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    trend.push_back(residentKb());
    heapTrend.push_back(heapInUseKb());
    // The pixmap cache drops the names of pixmaps it no longer holds on its 30 s flush timer.
    QTest::qWait(35000);
    const long heapLater = heapInUseKb();
    // Hidden windows are counted too, so a window that was closed but not destroyed shows up here.
    std::printf("top-level widgets left after the openings: %lld\n", qlonglong(QApplication::topLevelWidgets().size()));
    {
        long before = residentKb();
        QPixmapCache::clear();
        ::malloc_trim(0);
        std::printf("pixmap cache cleared and heap trimmed: %+ld KB\n", residentKb() - before);
    }
    // The ten warm-up openings are left out of the memory baseline but not out of these times, so
    // the maximum may well be the very first opening.
    std::printf("settings window built and painted: median %.1f ms, max %.1f ms (210 openings)\n", build.median(), build.max());
    std::printf("tab switch (General <-> Storage) painted: median %.1f ms, max %.1f ms\n", tabSwitch.median(), tabSwitch.max());
    std::printf("resident memory after 10 warm-up openings, then every 50 open/close cycles (KB):");
    for (long kb : trend) std::printf(" %+ld", kb - rssBefore);
    std::printf("\n  heap in use (malloc), same points (KB):");
    for (long kb : heapTrend) std::printf(" %+ld", kb - heapTrend.front());
    std::printf("; 35 s later: %+ld\n", heapLater - heapTrend.front());

    // The CLI Tools tab under a login shell that takes 3 s.
    {
        auto* window = new SettingsWindow(state, cli, skill);
        window->show();
        QApplication::processEvents();
        timer.restart();
        window->view()->setCurrentIndex(2);
        QApplication::processEvents();
        const double showMs = ms(timer);
        // Watches for longer than the shell's 3 s sleep, so that the handling of its answer falls
        // inside the measured period as well as the wait for it.
        const double stall = longestStall(3500);
        std::printf("CLI Tools tab shown with a 3 s login shell: %.1f ms to show; longest event-loop gap over the next 3.5 s: %.1f ms\n",
                    showMs, stall);
        window->close();
        QApplication::processEvents();
    }

    // availableTerminals, Run in's own work, and a keystroke in a text field.
    {
        const int rounds = 1000;
        timer.restart();
        size_t count = 0;
        // The sum keeps the results in use and is divided by the rounds afterwards: 3 terminals
        // found 1000 times give 3000, printed as 3.
        for (int i = 0; i < rounds; ++i) count += TerminalAppManager::availableTerminals(std::nullopt).size();
        std::printf("availableTerminals(): %.3f ms per call (%zu terminals)\n", ms(timer) / rounds, count / rounds);

        Stats script;
        for (int i = 0; i < 50; ++i) {
            terminal::RunScriptRequest request;
            request.name = "bench";
            request.directory = "/tmp";
            request.preCommand = "npm ci";
            request.command = "npm run dev";
            request.shell = "/bin/bash";
            // Starts after the request is filled in, so the sample holds the script's writing
            // alone.
            timer.restart();
            terminal::writeRunScript(request, "sh", true);
            script.add(ms(timer));
        }
        std::printf("Run in's script alone: median %.2f ms, max %.2f ms\n", script.median(), script.max());
        // Back to back, each start competes with the previous terminal's start-up for a core; one at a
        // time (as a user asks for them), the previous one has ended.
        for (bool pause : {false, true}) {
            Stats run;
            for (int i = 0; i < 50; ++i) {
                // The pause lies before the restart of the timer and is not part of the sample.
                if (pause) QTest::qWait(30);
                timer.restart();
                runInTerminal(TerminalChoice::builtIn(SupportedTerminal::terminal), "bench", "/tmp", QString("npm ci"), "npm run dev");
                run.add(ms(timer));
            }
            std::printf("Run in (script written, terminal started), %s: median %.2f ms, max %.2f ms\n",
                        pause ? "one at a time" : "back to back", run.median(), run.max());
        }
        // The two ways of starting alternate within each round, so a change in the machine's load
        // touches both alike.
        Stats detached, spawned;
        const std::string program = (bin / "x-terminal-emulator").string();
        for (int i = 0; i < 50; ++i) {
            timer.restart();
            ui::uiServices().launcher->startDetached(QString::fromStdString(program), {"-e", "/bin/true"}, "/tmp");
            detached.add(ms(timer));
            timer.restart();
            char* args[] = {const_cast<char*>(program.c_str()), nullptr};
            posix_spawnattr_t attributes;
            posix_spawnattr_init(&attributes);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
            pid_t pid = 0;
            ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, args, environ);
            posix_spawnattr_destroy(&attributes);
            // Taken before the waitpid below: the sample is the cost of the start, not of the
            // program's run. The wait then reaps the child, so no zombies collect over the rounds.
            spawned.add(ms(timer));
            ::waitpid(pid, nullptr, 0);
        }
        std::printf("  of which the launcher's startDetached: median %.2f ms; posix_spawn of the same program: median %.2f ms\n",
                    detached.median(), spawned.median());

        CustomTerminal custom{"term", "", (bin / "kitty").string(), "", ""};
        // Stored before the window is built, so that the window opens with this custom terminal
        // already in the settings.
        store.setCustomTerminal(custom);
        auto* window = new SettingsWindow(state, cli, skill);
        window->show();
        QApplication::processEvents();
        // Found by its object name; renaming the field in the settings view breaks this lookup.
        auto* field = window->findChild<QLineEdit*>("openArgumentsField");
        field->setFocus();
        Stats keys;
        // Iterating over a std::string leaves out the terminating null that a bare literal would
        // include. The text gives 35 keystrokes, one sample each, with the repaint included.
        for (char c : std::string("--working-dir {dir} --title runyard")) {
            timer.restart();
            QTest::keyClick(field, c);
            QApplication::processEvents();
            keys.add(ms(timer));
        }
        timer.restart();
        store.flush();
        std::printf("keystroke in a settings field: median %.2f ms, max %.2f ms (the one deferred file write: %.1f ms)\n",
                    keys.median(), keys.max(), ms(timer));
        timer.restart();
        // Inverts the present value, so the setting really changes whatever it was before.
        store.setWarnOnExitIfRunning(!store.warnOnExitIfRunning());
        std::printf("one immediate settings write (fsync): %.1f ms\n", ms(timer));
        window->close();
        QApplication::processEvents();
    }
    return 0;
}
