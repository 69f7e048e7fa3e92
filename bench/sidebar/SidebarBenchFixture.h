/*
 * Lets a benchmark fill a sidebar with a few short calls. Entries for processes are built, given
 * their status and handed to the engine, and the caller gets back what the engine returns;
 * separators are written straight into the state.
 */
#pragma once
// A real application state over a catalogue in a temporary folder, filled with saved entries,
// separators and ad-hoc entries, for the sidebar's benchmark and its look-at fixture.
#include <optional>
#include <string>

#include "bench/support/BenchEngine.h"
#include "bench/support/BenchTree.h"

namespace runyard::bench {

struct SidebarFixture {
    TempFolder folder{"sidebar-bench"};
    // Built after the folder and destroyed before it, so its files stay in place while it lives.
    BenchEngine engine{folder.root};
    AppState& state = engine.state;

    RunningProcessPtr saved(const std::string& name, const std::string& command, ProcessStatus status,
                            std::optional<std::string> icon = std::nullopt) {
        CommandConfig config;
        config.name = name;
        config.command = command;
        config.customIconType = std::move(icon);
        state.modifySavedCommands([&](auto& list) { list.push_back(config); });
        auto entry = RunningProcess::createFromCommand(config, std::nullopt, 1000);
        // Set before the entry is shown, so it arrives with its final status.
        entry->setStatus(status);
        return engine.show(entry);
    }
    RunningProcessPtr adHoc(const std::string& command, ProcessStatus status) {
        auto entry = RunningProcess::createAdHoc(command, "~", 1000);
        entry->setStatus(status);
        return engine.show(entry);
    }
    platform::Uuid separator(const std::string& label, std::optional<std::string> icon = std::nullopt) {
        SidebarSeparator value{platform::Uuid::random(), label, std::move(icon), 0};
        state.modifySidebarSeparators([&](auto& list) { list.push_back(value); });
        // The identifier links both lists, so each separator needs an entry in each.
        state.modifySidebarItemOrder([&](auto& order) { order.push_back(value.id); });
        return value.id;
    }
};

} // namespace runyard::bench
