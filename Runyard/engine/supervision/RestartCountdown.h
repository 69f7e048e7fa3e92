#pragma once
// The countdown before an automatic restart: one per entry, one-second steps on the monotonic clock,
// on the main thread. Each step shows the seconds left in the entry's status; after the last one the
// manager decides whether to relaunch.
#include <QTimer>
#include <cstdint>
#include <memory>

#include "Runyard/engine/supervision/RunningProcess.h"

namespace runyard {

class ProcessManager;

class RestartCountdown {
  public:
    RestartCountdown(ProcessManager& manager, const RunningProcessPtr& entry, int64_t delaySeconds);
    RestartCountdown(const RestartCountdown&) = delete;
    RestartCountdown& operator=(const RestartCountdown&) = delete;

    void cancel() { timer_.stop(); }
    int64_t remaining() const { return remaining_; }

  private:
    void tick();

    ProcessManager& manager_;
    std::weak_ptr<RunningProcess> entry_;
    int64_t remaining_;
    QTimer timer_;
};

} // namespace runyard
