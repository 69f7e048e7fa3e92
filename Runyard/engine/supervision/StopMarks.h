#pragma once
// Which entries a stop was asked for, and which must not restart on their own: the app's marks (a stop
// or restart by hand, quitting) and the ids whose registry rows the command-line tool flagged. Plain
// state on the main thread; it reads and changes nothing but its own sets, and tells its owner through
// the change callbacks when one of them changes.
#include <functional>
#include <set>
#include <string>
#include <unordered_set>

#include "shared/platform/Uuid.h"

namespace runyard {

class RunningProcess;

class StopMarks {
  public:
    struct Listener {
        std::function<void()> suppressAutoRestartForChanged;
        std::function<void()> stopRequestedForChanged;
        std::function<void()> pendingStopIdsChanged;
    };
    explicit StopMarks(Listener listener) : listener_(std::move(listener)) {}

    const std::unordered_set<platform::Uuid>& suppressAutoRestartFor() const {
        return suppressAutoRestartFor_;
    }
    const std::unordered_set<platform::Uuid>& stopRequestedFor() const { return stopRequestedFor_; }
    const std::set<std::string>& pendingStopIds() const { return pendingStopIds_; }

    bool isStopRequested(const platform::Uuid& id) const { return stopRequestedFor_.count(id) > 0; }
    // Marked by the app (a stop, a restart by hand, quitting): its next exit is a stop.
    bool isStoppedByApp(const platform::Uuid& id) const { return suppressAutoRestartFor_.count(id) > 0; }
    // Marked by the app or flagged in the registry: no automatic restart.
    bool suppressesAutoRestart(const RunningProcess& entry) const;

    void suppressAutoRestart(const platform::Uuid& id);
    void allowAutoRestart(const platform::Uuid& id);
    void requestStop(const platform::Uuid& id);
    void withdrawStopRequest(const platform::Uuid& id);
    // Both marks of the entry go.
    void clear(const platform::Uuid& id);
    void setPendingStopIds(std::set<std::string> ids);

  private:
    Listener listener_;
    std::unordered_set<platform::Uuid> suppressAutoRestartFor_;
    std::unordered_set<platform::Uuid> stopRequestedFor_;
    std::set<std::string> pendingStopIds_;
};

} // namespace runyard
