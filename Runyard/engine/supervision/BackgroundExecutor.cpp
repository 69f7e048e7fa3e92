#include "Runyard/engine/supervision/BackgroundExecutor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <exception>

#include "Runyard/engine/logging/Log.h"

namespace runyard {

// The calls handed back to the main thread wait in a queue of our own, under its lock; each is
// announced by an empty event, and each event runs the oldest call. The event carries nothing of
// ours, so what a call uses was handed over under the lock, where a thread checker sees it (it cannot
// see into Qt's event queue when Qt is not built for it).
class BackgroundExecutor::MainCalls : public QObject {
  public:
    void push(std::function<void()> call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

    // The oldest call; false when none is left.
    bool runOne() {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            if (calls_.empty()) return false;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
        return true;
    }

  protected:
    void customEvent(QEvent*) override { runOne(); }

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

BackgroundExecutor::BackgroundExecutor() : mainCalls_(std::make_unique<MainCalls>()) {
    worker_ = std::thread([this] { run(); });
}

BackgroundExecutor::~BackgroundExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    // Hand-backs still queued for the main thread are discarded with it.
    mainCalls_.reset();
}

void BackgroundExecutor::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void BackgroundExecutor::toMain(std::function<void()> call) {
    mainCalls_->push(std::move(call));
}

void BackgroundExecutor::runHandedBackCalls() {
    // Their events, still posted, find nothing left to run.
    while (mainCalls_->runOne()) {
    }
}

void BackgroundExecutor::waitForIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void BackgroundExecutor::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return; // stopping, and everything has run
            task = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        try {
            task();
        } catch (const std::exception& error) {
            log::toOutput(log::engine(), std::string("Background task failed: ") + error.what());
        } catch (...) {
            log::toOutput(log::engine(), "Background task failed: unknown error");
        }
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }
}

} // namespace runyard
