#pragma once
// An application state with its process engine over a private temporary tree (catalogue, settings file,
// output store and registry; /bin/sh as the login shell), and the helpers that save commands into it.
// The engine tests and the window tests both start from it. Header only: only suites that link the
// engine include it.
#include <filesystem>
#include <memory>
#include <string>

#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/support/TempEnvironment.h"

namespace runyard::test {

struct EngineSandbox {
    // Makes the tree, the state and its engine; call from the fixture's SetUp.
    void openEngine() {
        env.set("SHELL", "/bin/sh");
        std::filesystem::create_directories(env.root() / "work");
        std::filesystem::create_directories(env.root() / "runtime");
        workDir = (env.root() / "work").string();
        settings = std::make_unique<SettingsStore>(env.configHome() / "com.zorvane.Runyard.json");
        state = std::make_unique<AppState>(openCatalogue(), settings.get());
        store = OutputStore::open(env.root() / "runtime" / "output.sqlite", OutputStore::sharedLinesPerRunCap);
        registry = RuntimeRegistry::open(env.root() / "runtime" / "runtime.sqlite");
        auto engine = std::make_unique<ProcessManager>(state.get(), registry, store);
        manager = engine.get();
        state->setProcessManager(std::move(engine));
    }

    // Another handle on the sandbox's catalogue.
    std::shared_ptr<CatalogueDatabase> openCatalogue() const {
        return std::make_shared<CatalogueDatabase>(StorageLocation::custom((env.root() / "catalogue").string()));
    }

    // A saved command that runs in the sandbox's work folder (not stored yet).
    CommandConfig command(const std::string& name, const std::string& text) const {
        CommandConfig config;
        config.name = name;
        config.command = text;
        config.workingDirectory = workDir;
        return config;
    }
    // Adds the command to the catalogue and the saved commands, as the editor would.
    CommandConfig save(CommandConfig config) {
        state->catalogueDatabase()->write([&](db::Connection& c) { config.save(c); });
        state->modifySavedCommands([&](auto& list) { list.push_back(config); });
        return config;
    }

    TempEnvironment env;
    std::string workDir;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppState> state;
    std::shared_ptr<OutputStore> store;
    std::shared_ptr<RuntimeRegistry> registry;
    ProcessManager* manager = nullptr;
};

} // namespace runyard::test
