#include "Runyard/engine/supervision/BackgroundExecutor.h"

#include <QMetaObject>
#include <exception>

#include "Runyard/engine/logging/Log.h"

namespace runyard {

BackgroundExecutor::BackgroundExecutor() : mainReceiver_(std::make_unique<QObject>()) {
    worker_ = std::thread([this] { run(); });
}

BackgroundExecutor::~BackgroundExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    // Hand-backs still queued for the receiver are discarded with it.
    mainReceiver_.reset();
}

void BackgroundExecutor::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void BackgroundExecutor::toMain(std::function<void()> call) {
    QMetaObject::invokeMethod(mainReceiver_.get(), std::move(call), Qt::QueuedConnection);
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
