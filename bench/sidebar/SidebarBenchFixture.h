#pragma once
// A real application state over a catalogue in a temporary folder, filled with saved entries,
// separators and ad-hoc entries, for the sidebar's benchmark and its look-at fixture.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::bench {

struct SidebarFixture {
    std::filesystem::path root;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppState> state;

    SidebarFixture() {
        char pattern[] = "/tmp/runyard-sidebar-bench-XXXXXX";
        root = mkdtemp(pattern);
        settings = std::make_unique<SettingsStore>(root / "settings.json");
        auto database = std::make_shared<CatalogueDatabase>(StorageLocation::custom((root / "catalogue").string()));
        state = std::make_unique<AppState>(database, settings.get());
        auto registry = RuntimeRegistry::open(root / "runtime.sqlite");
        auto store = OutputStore::open(root / "output.sqlite", OutputStore::sharedLinesPerRunCap);
        state->setProcessManager(std::make_unique<ProcessManager>(state.get(), registry, store));
    }
    ~SidebarFixture() {
        state.reset();
        std::filesystem::remove_all(root);
    }

    RunningProcessPtr saved(const std::string& name, const std::string& command, ProcessStatus status,
                            std::optional<std::string> icon = std::nullopt) {
        CommandConfig config;
        config.name = name;
        config.command = command;
        config.customIconType = std::move(icon);
        state->modifySavedCommands([&](auto& list) { list.push_back(config); });
        auto entry = RunningProcess::createFromCommand(config, std::nullopt, 1000);
        entry->setStatus(status);
        state->modifyRunningProcesses([&](auto& list) { list.push_back(entry); });
        state->modifySidebarItemOrder([&](auto& order) { order.push_back(entry->id()); });
        return entry;
    }
    RunningProcessPtr adHoc(const std::string& command, ProcessStatus status) {
        auto entry = RunningProcess::createAdHoc(command, "~", 1000);
        entry->setStatus(status);
        state->modifyRunningProcesses([&](auto& list) { list.push_back(entry); });
        state->modifySidebarItemOrder([&](auto& order) { order.push_back(entry->id()); });
        return entry;
    }
    platform::Uuid separator(const std::string& label, std::optional<std::string> icon = std::nullopt) {
        SidebarSeparator value{platform::Uuid::random(), label, std::move(icon), 0};
        state->modifySidebarSeparators([&](auto& list) { list.push_back(value); });
        state->modifySidebarItemOrder([&](auto& order) { order.push_back(value.id); });
        return value.id;
    }
};

} // namespace runyard::bench
