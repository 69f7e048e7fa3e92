#pragma once
// What the launch benchmarks' child programs share: their resident size, and a filter that reports the
// first paint of the window it watches ("painted <resident KB>" on standard output) and ends the program.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

namespace runyard::bench {

inline long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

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
