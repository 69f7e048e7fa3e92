#pragma once
// What the benchmarks of the windows start from when they need no process engine: the app state over the
// catalogue and settings file of a private folder (see BenchTree.h).
#include <filesystem>
#include <memory>

#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"

namespace runyard::bench {

struct BenchState {
    explicit BenchState(const std::filesystem::path& root)
        : settings(root / "config" / "com.zorvane.Runyard.json"),
          state(std::make_shared<CatalogueDatabase>(StorageLocation::custom((root / "catalogue").string())),
                &settings) {}

    SettingsStore settings;
    AppState state;
};

} // namespace runyard::bench
