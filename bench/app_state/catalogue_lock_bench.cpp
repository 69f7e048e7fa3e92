// The main thread's event loop while another program holds the catalogue's write lock.
// Another connection takes the lock (BEGIN IMMEDIATE) for `seconds` (default 5). Meanwhile, every
// 100 ms, the main thread does what a user does in the window: starts an ad-hoc `echo`, saves a new
// command, renames a separator and deletes a history entry, all through the real AppState and
// ProcessManager. A 5 ms timer measures how late each of its ticks comes: the worst lateness is the
// longest the window could not repaint or take input. At the end the writes must all be stored.
// Usage: catalogue_lock_bench [seconds]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "bench/support/BenchEngine.h"
#include "bench/support/BenchTree.h"
#include "bench/support/LoopLateness.h"
#include "shared/db/Connection.h"

using namespace runyard;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    const bench::TempFolder folder("catalogue-lock-bench");
    const std::filesystem::path& root = folder.root;
    setenv("SHELL", "/bin/sh", 1);
    bench::BenchEngine engine(root);
    engine.settings->setPersistOutput(false);
    AppState& state = engine.state;
    ProcessManager& manager = engine.manager;
    const auto& database = engine.database;
    state.addSeparator(platform::Uuid::random(), "Tools", std::nullopt);
    state.waitForCatalogueWrites();

    // The other program: holds the write lock, then lets go.
    std::atomic<bool> locked = false, released = false;
    std::thread other([&] {
        db::Connection connection(database->databasePath());
        connection.execute("BEGIN IMMEDIATE");
        locked = true;
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        connection.execute("COMMIT");
        released = true;
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The stall probe: a 5 ms timer; lateness is the gap between ticks beyond 5 ms.
    bench::LoopLateness probe(5);

    // The user's actions while the lock is held.
    int actions = 0, savedByUser = 0;
    // The longest each kind of action took on the main thread: what a stall beyond them comes from.
    qint64 worstStart = 0, worstSave = 0, worstRename = 0, worstDelete = 0;
    auto timed = [&](qint64& worst, auto&& action) {
        QElapsedTimer taken;
        taken.start();
        action();
        worst = std::max(worst, taken.elapsed());
    };
    QTimer user;
    user.setInterval(100);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (released) {
            user.stop();
            return;
        }
        ++actions;
        timed(worstStart, [&] { manager.runAdHoc("echo bench-" + std::to_string(actions), root.string()); });
        CommandConfig config;
        config.name = "command " + std::to_string(actions);
        config.command = "true";
        config.workingDirectory = root.string();
        timed(worstSave, [&] { state.saveCommand(config); });
        ++savedByUser;
        if (!state.sidebarSeparators().empty())
            timed(worstRename, [&] {
                state.renameSeparator(state.sidebarSeparators()[0].id, "Tools " + std::to_string(actions));
            });
        if (actions % 3 == 0 && !state.adHocHistory().empty())
            timed(worstDelete, [&] { state.deleteAdHocHistoryEntry(state.adHocHistory().back()); });
    });

    probe.start();
    user.start();
    QTimer::singleShot((seconds + 1) * 1000, &app, [&] {
        probe.stop();
        app.quit();
    });
    app.exec();
    other.join();

    state.waitForCatalogueWrites();
    const auto stored = database->read([](db::Connection& c) { return CatalogueDatabase::fetchCommands(c); });
    const auto separators = database->read([](db::Connection& c) { return CatalogueDatabase::fetchSidebarItems(c); });
    const bool nothingLost = static_cast<int>(stored.size()) == savedByUser && !separators.separators.empty() &&
                             separators.separators[0].label == state.sidebarSeparators()[0].label &&
                             !state.alertError();
    std::printf("catalogue write lock held %d s by another connection, %d user actions meanwhile\n", seconds, actions);
    std::printf("worst main-thread event-loop stall: %lld ms (goal <= 50 ms)\n", static_cast<long long>(probe.worst()));
    std::printf("longest action on the main thread: start %lld ms, save %lld ms, rename %lld ms, delete %lld ms\n",
                static_cast<long long>(worstStart), static_cast<long long>(worstSave),
                static_cast<long long>(worstRename), static_cast<long long>(worstDelete));
    std::printf("busy retries on the catalogue's worker: %d\n", state.catalogueWriter().busyRetries());
    std::printf("stored after the lock: %zu of %d saved commands, separator \"%s\"; error shown: %s -> %s\n",
                stored.size(), savedByUser, separators.separators.empty() ? "" : separators.separators[0].label.c_str(),
                state.alertError() ? state.alertError()->errorDescription().toStdString().c_str() : "none",
                nothingLost ? "nothing lost" : "LOST WRITES");

    for (const auto& entry : state.runningProcesses())
        if (entry->status().isActive()) manager.forceStop(entry);
    return nothingLost ? 0 : 1;
}
