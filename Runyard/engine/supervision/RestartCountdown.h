#pragma once
// The countdown before an automatic restart: one per entry, one-second steps on the monotonic clock,
// on the main thread. Each step shows the seconds left in the entry's status; after the last one it
// hands the entry to `finished`, whose owner decides whether to relaunch. It touches nothing but the
// entry's status.
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "Runyard/engine/supervision/RunningProcess.h"

namespace runyard {

class RestartCountdown {
  public:
    using Finished = std::function<void(const RunningProcessPtr& entry)>;

    RestartCountdown(const RunningProcessPtr& entry, int64_t delaySeconds, Finished finished);
    RestartCountdown(const RestartCountdown&) = delete;
    RestartCountdown& operator=(const RestartCountdown&) = delete;

    void cancel() { timer_.stop(); }
    int64_t remaining() const { return remaining_; }

  private:
    void tick();

    Finished finished_;
    std::weak_ptr<RunningProcess> entry_;
    int64_t remaining_;
    QTimer timer_;
};

} // namespace runyard
