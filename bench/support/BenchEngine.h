#pragma once
// What the benchmarks of the engine, the state and the views start from: the app state with its process
// engine over a private folder (see BenchTree.h).
#include <QEventLoop>
#include <filesystem>
#include <memory>
#include <optional>

#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::bench {

// The app state over the catalogue and settings file in `root`, with an output buffer of `bufferLines`
// lines (the settings' own default when none), and its engine writing to the output store and registry
// in `root`/run.
struct BenchEngine {
    explicit BenchEngine(const std::filesystem::path& root, std::optional<int64_t> bufferLines = std::nullopt)
        : settings(makeSettings(root, bufferLines)),
          database(std::make_shared<CatalogueDatabase>(StorageLocation::custom((root / "catalogue").string()))),
          state(database, settings.get()),
          store(OutputStore::open(storePath(root), OutputStore::sharedLinesPerRunCap)),
          registry(RuntimeRegistry::open(root / "run" / "runtime.sqlite")), manager(attachEngine()) {}

    // The output store's file in `root`.
    static std::filesystem::path storePath(const std::filesystem::path& root) { return root / "run" / "output.sqlite"; }

    // A command stored in the catalogue and made the only saved command.
    void saveOnly(const CommandConfig& config) {
        database->write([&](db::Connection& c) { config.save(c); });
        state.setSavedCommands({config});
    }
    // Turns an event loop of its own until the run of `entry` has ended (returns at once when it is not
    // active): a loop that ends does not quit the application or close its windows.
    static void waitUntilEnded(const RunningProcessPtr& entry) {
        QEventLoop loop;
        QObject::connect(entry.get(), &RunningProcess::statusChanged, &loop, [&] {
            if (!entry->status().isActive()) loop.quit();
        });
        if (entry->status().isActive()) loop.exec();
    }

    // The lines the output store holds of the run of `entry`, and how many of them are notices of
    // dropped lines.
    struct StoredLines {
        int64_t lines = 0, dropNotices = 0;
    };
    StoredLines storedLines(const RunningProcessPtr& entry) const {
        StoredLines stored;
        for (const auto& line : store->lines(entry->id().toString())) {
            ++stored.lines;
            if (line.stream == "sys" && line.text.rfind(OutputStore::dropNoticePrefix, 0) == 0) ++stored.dropNotices;
        }
        return stored;
    }

    // An entry added to the state's list and shown last in the sidebar.
    const RunningProcessPtr& show(const RunningProcessPtr& entry) {
        state.modifyRunningProcesses([&](auto& list) { list.push_back(entry); });
        state.modifySidebarItemOrder([&](auto& order) { order.push_back(entry->id()); });
        return entry;
    }

    std::unique_ptr<SettingsStore> settings;
    std::shared_ptr<CatalogueDatabase> database;
    AppState state;
    std::shared_ptr<OutputStore> store;
    std::shared_ptr<RuntimeRegistry> registry;
    ProcessManager& manager;

  private:
    static std::unique_ptr<SettingsStore> makeSettings(const std::filesystem::path& root,
                                                       std::optional<int64_t> bufferLines) {
        for (const char* sub : {"config", "run", "catalogue"})
            std::filesystem::create_directories(root / sub);
        auto made = std::make_unique<SettingsStore>(root / "config" / "com.zorvane.Runyard.json");
        if (bufferLines) made->setOutputBufferSize(*bufferLines);
        return made;
    }
    ProcessManager& attachEngine() {
        auto engine = std::make_unique<ProcessManager>(&state, registry, store);
        ProcessManager& made = *engine;
        state.setProcessManager(std::move(engine));
        return made;
    }
};

} // namespace runyard::bench
