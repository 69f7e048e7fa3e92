#pragma once
// What one pass of the registry watcher does with the tool's live runs, decided apart from the entries
// themselves: which entry refreshes, adopts or finishes which run, and which runs need a new entry.
// Each saved command shows at most one tool run, its earliest-started live one, in the first entry of
// that command; an entry that launched a child of the app's own since the app started takes none.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "shared/platform/Uuid.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard {

// What the planner needs to know of one live entry.
struct RegistrySyncEntry {
    std::optional<platform::Uuid> commandConfigId; // none for an ad-hoc entry
    bool holdsChild = false;                       // the app launched a child for it this session
    std::optional<std::string> externalInstanceId; // the tool run it shows now
};

struct RegistrySyncAction {
    enum class Kind {
        refresh, // the entry shows this run already: follow its process ids and liveness
        adopt,   // the entry takes this run (replacing another run it showed, without finishing it)
        finish,  // the run the entry showed is gone
    };
    Kind kind;
    size_t entryIndex;
    std::optional<RuntimeInstance> row; // none for finish
};

struct RegistrySyncPlan {
    std::vector<RegistrySyncAction> actions; // in entry order
    // Runs of commands that no entry belongs to, oldest first, each with its parsed command id.
    std::vector<std::pair<platform::Uuid, RuntimeInstance>> unclaimed;
};

// Keeps the rows of the tool ("cli") that name a command, sorted by start, oldest first (stable).
std::vector<RuntimeInstance> toolRunsOfSavedCommands(std::vector<RuntimeInstance> liveRows);

// `toolRuns` as toolRunsOfSavedCommands returns them; `entries` in sidebar list order.
RegistrySyncPlan planRegistrySync(const std::vector<RegistrySyncEntry>& entries,
                                  const std::vector<RuntimeInstance>& toolRuns);

// A tool run that ended counts as stopped (not crashed) when its exit code is unknown, 0, 130, 137 or
// 143, or when the user stopped it from the app.
bool toolRunEndedAsStopped(std::optional<int32_t> exitCode, bool stopRequestedInApp);

} // namespace runyard
