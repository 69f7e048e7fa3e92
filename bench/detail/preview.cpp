// Shows the detail column with coloured output, a link and the find bar open, for a look at it (under
// xvfb-run, say) and saves a picture of it.
//
//   detail_preview <png path> [seconds to stay open]

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "Runyard/design/AppStyle.h"
#include "Runyard/detail/ProcessDetailView.h"
#include "Runyard/detail/output/OutputTextView.h"
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "bench/support/BenchTree.h"

using namespace runyard;
namespace fs = std::filesystem;

// Builds one made-up running process in memory, fills it with sample lines, puts it in the
// application state and opens the detail view on that state. Timers that fire inside the event
// loop then step through the search matches, save the picture and quit. The exit code is 2 without
// a path argument, 1 when the picture can't be saved and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    // Text that isn't a number gives 0, which means quitting right after the picture.
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 0;
    const bench::BenchTree tree("detail-preview");
    const fs::path& root = tree.root;
    QApplication app(argc, argv);
    design::applyAppStyle(app);
    // Declared outside the block because the picture timer sets it and it is returned after the
    // view and state are destroyed.
    int code = 0;
    {
        // Must outlive the state, which is given its address; declared first, it is destroyed
        // last.
        SettingsStore settings(root / "config" / "com.zorvane.Runyard.json");
        auto database = std::make_shared<CatalogueDatabase>(StorageLocation::custom((root / "catalogue").string()));
        AppState state(database, &settings);
        RunningProcess::Settings s;
        s.id = platform::Uuid::random();
        s.name = "web dev server";
        s.commandText = "npm run dev -- --port 5173";
        s.workingDirectory = "~/src/shop";
        s.status = ProcessStatus::running();
        auto entry = RunningProcess::create(s);
        entry->setHasStartedThisSession(true);
        const char* lines[] = {
            "\x1b[1m> shop@1.4.0 dev\x1b[0m",
            "\x1b[36m  VITE v5.2.8\x1b[0m  ready in \x1b[1m412\x1b[22m ms",
            "  \x1b[32m➜\x1b[39m  \x1b[1mLocal\x1b[22m:   http://localhost:5173/",
            "  \x1b[2m➜  Network: use --host to expose\x1b[22m",
            "\x1b[90m12:01:03\x1b[39m \x1b[34m[vite]\x1b[39m hmr update /src/App.tsx",
            "\x1b[90m12:01:04\x1b[39m \x1b[33mwarning\x1b[39m: unused variable \x1b[4mcartTotal\x1b[24m",
            "\x1b[38;5;208m256-colour orange\x1b[0m and \x1b[38;2;180;120;255mtrue-colour violet\x1b[0m",
            "\x1b[41;97m FAIL \x1b[0m src/cart.test.ts > adds an item",
            "\x1b[9mstruck through\x1b[29m, mail ops@example.com, docs at www.example.org/guide",
            "\x1b[2Kunknown escapes stay visible",
        };
        for (const char* line : lines)
            entry->appendOutput(line, false);
        entry->appendOutput("Error: connect ECONNREFUSED 127.0.0.1:5432", true);
        // Starting at 10 keeps the seconds at two digits, 12:02:10 to 12:02:39. Each line contains
        // "items" once, so the search below has 30 places to find.
        for (int i = 0; i < 30; ++i)
            entry->appendOutput("\x1b[90m12:02:" + std::to_string(10 + i) + "\x1b[39m GET /api/items?page=" +
                                    std::to_string(i) + " \x1b[32m200\x1b[39m in " + std::to_string(3 + i % 7) + "ms",
                                false);
        state.appendProcess(entry);
        ProcessDetailView view(state);
        view.resize(1000, 640);
        view.show();
        entry->searchState().setSearchVisible(true);
        entry->searchState().setSearchText("items");
        // The delay lets the event loop show the window and handle the new search text before the
        // matches are stepped through.
        QTimer::singleShot(800, &app, [&] {
            entry->searchState().nextMatch();
            entry->searchState().nextMatch();
            view.output()->scrollToEnd();
        });
        QTimer::singleShot(1500, &app, [&] {
            // Qt picks the image format from the path's suffix, and an unknown one makes the save
            // fail.
            if (!view.grab().save(path)) code = 1;
            if (seconds <= 0) app.quit();
        });
        // Counted from the same start as the picture timer: 5 seconds gives 6500 ms, 5 s after the
        // picture.
        if (seconds > 0) QTimer::singleShot(1500 + seconds * 1000, &app, &QApplication::quit);
        // The timer callbacks hold references to locals of this block, so the loop has to run
        // inside it.
        app.exec();
    }
    return code;
}
