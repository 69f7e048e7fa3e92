#pragma once
// How late the event loop comes round: a precise timer whose every tick records how long after its due
// time it came. The worst lateness is the longest the loop could neither paint nor take input.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace runyard::bench {

class LoopLateness {
  public:
    explicit LoopLateness(int intervalMs) : interval_(intervalMs) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(intervalMs);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const qint64 now = clock_.elapsed();
            const qint64 late = std::max<qint64>(0, now - lastTick_ - interval_);
            lateness_.push_back(late);
            if (late > worst_) {
                worst_ = late;
                worstAt_ = now;
            }
            lastTick_ = now;
        });
    }

    // Starts the clock and the timer; the first tick is due one interval later.
    void start() {
        clock_.start();
        lastTick_ = 0;
        timer_.start();
    }
    void stop() { timer_.stop(); }

    // Milliseconds since start().
    qint64 elapsed() const { return clock_.elapsed(); }
    // The worst lateness in milliseconds, and when (since start()) the tick that ended it came.
    qint64 worst() const { return worst_; }
    qint64 worstAt() const { return worstAt_; }
    qint64 percentile99() const {
        if (lateness_.empty()) return 0;
        std::vector<qint64> sorted = lateness_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(double(sorted.size() - 1) * 0.99)];
    }

  private:
    const int interval_;
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 lastTick_ = 0;
    qint64 worst_ = 0;
    qint64 worstAt_ = 0;
    std::vector<qint64> lateness_;
};

} // namespace runyard::bench
