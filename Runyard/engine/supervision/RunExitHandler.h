#pragma once
// What an exit means for its entry. It classifies and reports the exit of a run's final step (stopped,
// crashed, restarting), a failed step of a chain, and a chain stopped before its next step; it writes the
// entry's status, end time and lines, records the exit with the run's records and finishes the run
// unless the restart policy schedules a relaunch. It reads the stop marks and clears them once an exit
// has used them; it changes nothing else.
#include <string>

#include "Runyard/engine/supervision/ChainStep.h"
#include "Runyard/engine/supervision/RunningProcess.h"

namespace runyard {

class RestartPolicy;
class RunRecords;
class StopMarks;

class RunExitHandler {
  public:
    // The line between a run's header or summary and the command's own output.
    static constexpr const char* separatorLine = "─────────────────────────────────────";
    // What a status means. `bySignal`: the status is the number of the signal that ended the child.
    static std::string exitCodeMeaning(int status, bool bySignal = false);

    RunExitHandler(StopMarks& marks, RunRecords& records, RestartPolicy& restarts)
        : marks_(marks), records_(records), restarts_(restarts) {}

    // The final step exited.
    void handleTermination(const RunningProcessPtr& entry, int status, bool bySignal);
    // A chain ends before its next step because a stop was asked for.
    void markStoppedByUser(const RunningProcessPtr& entry);
    // A non-final step of a saved command's chain failed with `status`.
    void savedChainFailed(const RunningProcessPtr& entry, const ChainStep& step, int status);

  private:
    StopMarks& marks_;
    RunRecords& records_;
    RestartPolicy& restarts_;
};

} // namespace runyard
