#pragma once
// One worker thread that runs tasks first in, first out. Every registry and output-store write of the
// app goes through it, so an old run's row delete or finish always lands before the new run's save or
// begin. Results come back to the main thread as queued calls that are dropped when the receiver is gone.
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace runyard {

class BackgroundExecutor {
  public:
    // Create and destroy on the main thread. Destruction runs the tasks still queued, then joins.
    BackgroundExecutor();
    ~BackgroundExecutor();
    BackgroundExecutor(const BackgroundExecutor&) = delete;
    BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

    // Runs `task` on the worker after everything posted before it. A task that throws is reported on
    // standard output and the worker carries on.
    void post(std::function<void()> task);

    // Runs `work` on the worker, then `done(result)` on the main thread, unless `receiver` is gone by then.
    template <class Receiver, class Work, class Done> void post(Receiver* receiver, Work work, Done done) {
        QPointer<Receiver> guard(receiver);
        post([this, guard, work = std::move(work), done = std::move(done)]() mutable {
            using Result = std::invoke_result_t<Work&>;
            if constexpr (std::is_void_v<Result>) {
                work();
                toMain([guard, done = std::move(done)]() mutable {
                    if (guard) done();
                });
            } else {
                auto result = std::make_shared<Result>(work());
                toMain([guard, done = std::move(done), result]() mutable {
                    if (guard) done(std::move(*result));
                });
            }
        });
    }

    // Blocks until every task posted so far has run and its main-thread hand-back has been queued.
    void waitForIdle();

    // Calls from the worker back to the main thread (queued, in order).
    void toMain(std::function<void()> call);
    // On the main thread: runs at once, in order, the calls handed back so far that the event loop has
    // not run yet.
    void runHandedBackCalls();

  private:
    class MainCalls;
    void run();

    std::unique_ptr<MainCalls> mainCalls_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace runyard
