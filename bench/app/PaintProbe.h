#pragma once
// What the launch benchmarks' child programs share: a filter that reports the first paint of the window
// it watches ("painted <resident KB>" on standard output) and ends the program.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <utility>

#include "bench/support/MemorySize.h"

namespace runyard::bench {

class FirstPaintProbe : public QObject {
  public:
    // `beforeReport` runs just before the line is printed.
    explicit FirstPaintProbe(std::function<void()> beforeReport = {}) : beforeReport_(std::move(beforeReport)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, this, [this] {
                if (beforeReport_) beforeReport_();
                std::printf("painted %ld\n", residentKb());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

  private:
    std::function<void()> beforeReport_;
    bool done_ = false;
};

} // namespace runyard::bench
