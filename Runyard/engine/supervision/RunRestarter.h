#pragma once
// Restarting an entry by hand, and relaunching one whose countdown has ended. An ended entry is
// relaunched at once (its counters carried on, the saved command read again); a running one is sent
// SIGTERM and relaunched once its exit has been reported; a tool run is handed to the tool-run control.
// It selects the entry in the owner's list, reads the owner's saved commands, clears the entry's stop
// marks and countdown, and starts the chain through the launcher; exits go to the exit handler.
#include <QObject>

#include "Runyard/engine/supervision/RunningProcess.h"
#include "shared/catalogue/CommandConfig.h"

namespace runyard {

class ProcessManagerHost;
class RestartPolicy;
class RunExitHandler;
class RunLauncher;
class StopMarks;
class ToolRunControl;

class RunRestarter : public QObject {
    Q_OBJECT

  public:
    RunRestarter(ProcessManagerHost* host, StopMarks& marks, RestartPolicy& restarts, RunExitHandler& exits,
                 RunLauncher& launcher, ToolRunControl& toolRuns, QObject* parent = nullptr);

    // An ended entry (crashed, stopped or counting down) unless its restarts are held back.
    void restart(const RunningProcessPtr& entry);
    void restartAdHoc(const RunningProcessPtr& entry);
    // A running entry is stopped first; an ended one is restarted as above.
    void restartRunning(const RunningProcessPtr& entry);

  private:
    void relaunchAfterExit(const RunningProcessPtr& entry, const std::optional<CommandConfig>& config,
                           const std::string& adHocCommand, const std::string& adHocDirectory);
    std::optional<CommandConfig> savedCommandFor(const RunningProcess& entry) const;

    ProcessManagerHost* host_;
    StopMarks& marks_;
    RestartPolicy& restarts_;
    RunExitHandler& exits_;
    RunLauncher& launcher_;
    ToolRunControl& toolRuns_;
};

} // namespace runyard
