#pragma once
// What the engine and detail benchmarks start from: a private tree under /tmp that HOME, the XDG folders
// and the login shell point into, and the app state with its process engine over it.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::bench {

// The folders home, data, config, run, work and catalogue under a new temporary folder, removed when
// the tree goes; SHELL is /bin/sh. Make it before the application object, which reads XDG_RUNTIME_DIR.
struct BenchTree {
    explicit BenchTree(const std::string& name) {
        std::string pattern = "/tmp/runyard-" + name + "-XXXXXX";
        root = ::mkdtemp(pattern.data());
        for (const char* sub : {"home", "data", "config", "run", "work", "catalogue"})
            std::filesystem::create_directories(root / sub);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        ::setenv("SHELL", "/bin/sh", 1);
    }
    ~BenchTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    BenchTree(const BenchTree&) = delete;
    BenchTree& operator=(const BenchTree&) = delete;

    std::filesystem::path root;
};

// The app state over the tree's catalogue and settings file, an output buffer of `bufferLines` lines,
// and its engine writing to the tree's output store and registry.
struct BenchEngine {
    BenchEngine(const std::filesystem::path& root, int64_t bufferLines)
        : settings(makeSettings(root, bufferLines)),
          database(std::make_shared<CatalogueDatabase>(StorageLocation::custom((root / "catalogue").string()))),
          state(database, settings.get()),
          store(OutputStore::open(root / "run" / "output.sqlite", OutputStore::sharedLinesPerRunCap)),
          registry(RuntimeRegistry::open(root / "run" / "runtime.sqlite")), manager(attachEngine()) {}

    // A command stored in the catalogue and made the only saved command.
    void saveOnly(const CommandConfig& config) {
        database->write([&](db::Connection& c) { config.save(c); });
        state.setSavedCommands({config});
    }

    std::unique_ptr<SettingsStore> settings;
    std::shared_ptr<CatalogueDatabase> database;
    AppState state;
    std::shared_ptr<OutputStore> store;
    std::shared_ptr<RuntimeRegistry> registry;
    ProcessManager& manager;

  private:
    static std::unique_ptr<SettingsStore> makeSettings(const std::filesystem::path& root, int64_t bufferLines) {
        auto made = std::make_unique<SettingsStore>(root / "config" / "com.zorvane.Runyard.json");
        made->setOutputBufferSize(bufferLines);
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
