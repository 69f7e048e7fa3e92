#pragma once
// Stopping runs. It stops or force-stops an entry (signalling its child's group, handing a tool run to
// the tool-run control, or ending at once an entry with nothing running), interrupts it or closes its
// input, removes an ended entry from the owner's list, and at quit ends every child the launcher still
// knows: SIGTERM, up to about 10 s of polling, SIGKILL to the survivors. It marks the entries it stops,
// cancels their countdowns, finishes the runs that nothing will finish, and changes the owner's list,
// order and selection; it reads the launcher's children and stops the launcher launching at quit.
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "Runyard/engine/supervision/RunningProcess.h"

namespace runyard {

class HeapTrimmer;
class ProcessManagerHost;
class RestartPolicy;
class RunLauncher;
class RunRecords;
class StopMarks;
class ToolRunControl;

class RunStopper : public QObject {
    Q_OBJECT

  public:
    using QuitReply = std::function<void()>;

    RunStopper(ProcessManagerHost* host, StopMarks& marks, RestartPolicy& restarts, RunRecords& records,
               RunLauncher& launcher, ToolRunControl& toolRuns, HeapTrimmer& heapTrimmer,
               QObject* parent = nullptr);

    void stop(const RunningProcessPtr& entry, bool force);
    void sendInterrupt(const RunningProcessPtr& entry);
    void sendEndOfInput(const RunningProcessPtr& entry);
    void removeProcess(const RunningProcessPtr& entry);
    static void releaseProcessResources(const RunningProcessPtr& entry);
    bool hasRunningAppProcesses() const;
    std::vector<std::string> runningAppProcessNames() const;
    // `reply` runs at the end (the answer to the pending quit), once every signal has been sent.
    void terminateAllForQuit(QuitReply reply);

  private:
    // `signalled`: signals were asked for, and the reply waits until they are sent.
    void finishQuit(QuitReply reply, bool signalled);

    ProcessManagerHost* host_;
    StopMarks& marks_;
    RestartPolicy& restarts_;
    RunRecords& records_;
    RunLauncher& launcher_;
    ToolRunControl& toolRuns_;
    HeapTrimmer& heapTrimmer_;
};

} // namespace runyard
