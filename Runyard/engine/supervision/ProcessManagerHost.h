#pragma once
// What the process manager and its parts ask of the object that owns it (the application state): the
// live entries and the selection they change, the saved commands a restart reads, the settings they
// follow, and the records a start or a recovery adds. They see nothing more of the owner, which outlives
// them.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Runyard/engine/supervision/RunningProcess.h"
#include "shared/catalogue/CommandConfig.h"
#include "shared/platform/Uuid.h"

namespace runyard {

class OutputTextCache;
class SettingsStore;
struct RuntimeInstance;

class ProcessManagerHost {
  public:
    // The live entries, in sidebar order; changing the list signals.
    virtual const std::vector<RunningProcessPtr>& runningProcesses() const = 0;
    virtual void setRunningProcesses(std::vector<RunningProcessPtr> value) = 0;
    virtual void modifyRunningProcesses(const std::function<void(std::vector<RunningProcessPtr>&)>& change) = 0;
    // The first entry with this id, or null.
    virtual RunningProcessPtr process(const platform::Uuid& id) const = 0;
    virtual void modifySidebarItemOrder(const std::function<void(std::vector<platform::Uuid>&)>& change) = 0;
    virtual const std::optional<platform::Uuid>& selectedProcessId() const = 0;
    virtual void setSelectedProcessId(const std::optional<platform::Uuid>& value) = 0;

    virtual const std::vector<CommandConfig>& savedCommands() const = 0;
    virtual SettingsStore& settingsStore() const = 0;
    virtual OutputTextCache& outputTextCache() = 0;

    // Appends the entry and its id, selects it, then stores the sidebar.
    virtual void appendProcess(const RunningProcessPtr& entry) = 0;
    // Rewrites the stored sidebar.
    virtual void persistSidebarState() = 0;
    // The saved command ran now.
    virtual void updateLastRunTime(const CommandConfig& config) = 0;
    // Records an ad-hoc run in the history.
    virtual void recordAdHocHistory(const std::string& command, const std::string& workingDirectory) = 0;
    // The command's name, made unique among the entries.
    virtual std::string uniqueDisplayName(const CommandConfig& config) const = 0;
    // Runs an earlier session of the app started that are still alive.
    virtual void recordRecoveredOrphans(const std::vector<RuntimeInstance>& instances) = 0;

  protected:
    ~ProcessManagerHost() = default;
};

} // namespace runyard
