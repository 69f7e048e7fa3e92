/*
 * Counts an entry down on a Qt timer and passes it on, unless the entry is gone or cancel came
 * first.
 */
#include "Runyard/engine/supervision/RestartCountdown.h"

namespace runyard {

RestartCountdown::RestartCountdown(const RunningProcessPtr& entry, int64_t delaySeconds, Finished finished)
    : finished_(std::move(finished)), entry_(entry), remaining_(delaySeconds) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
    // A delay of 3 shows 2, then 1, and the third tick calls `finished_`; below 1 nothing ticks.
    if (remaining_ >= 1) timer_.start();
}

void RestartCountdown::tick() {
    auto entry = entry_.lock();
    if (!entry) {
        timer_.stop(); // the entry is gone: the countdown ends
        return;
    }
    if (remaining_ > 1) {
        --remaining_;
        entry->setStatus(ProcessStatus::restarting(remaining_));
        return;
    }
    timer_.stop();
    if (finished_) finished_(entry);
}

} // namespace runyard
