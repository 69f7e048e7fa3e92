#pragma once
// The runs this app did not launch itself: the command-line tool's runs shown in the app, and the app's
// own runs that outlived an earlier session. It stops a tool run (flagging its command's rows in the
// registry and running the stop ladder on a thread of its own), restarts one by stopping it and then
// handing the entry to the launcher as the app's own run, and finds the orphans of an earlier session
// for the owner to show. It reads and writes the registry, changes the entry's lines and tool fields,
// and clears the entry's stop marks when it relaunches it.
#include <QObject>
#include <memory>

#include "Runyard/engine/supervision/RunningProcess.h"
#include "shared/catalogue/CommandConfig.h"

namespace runyard {

class BackgroundExecutor;
class ProcessManagerHost;
class RunLauncher;
class RuntimeRegistry;
class StopMarks;

class ToolRunControl : public QObject {
    Q_OBJECT

  public:
    ToolRunControl(ProcessManagerHost* host, std::shared_ptr<RuntimeRegistry> registry,
                   BackgroundExecutor& executor, StopMarks& marks, RunLauncher& launcher,
                   QObject* parent = nullptr);

    // Flags the run's command's rows and runs the stop ladder on the run.
    void requestStop(const RunningProcessPtr& entry, bool force);
    // Stops the tool's run of an adopted entry, then runs the command as the app's own child.
    void restart(const RunningProcessPtr& entry, const CommandConfig& config);
    // Runs an earlier session of the app started that are still alive go to the owner.
    void detectOrphanedRuns();

  private:
    ProcessManagerHost* host_;
    std::shared_ptr<RuntimeRegistry> registry_;
    BackgroundExecutor& executor_;
    StopMarks& marks_;
    RunLauncher& launcher_;
};

} // namespace runyard
