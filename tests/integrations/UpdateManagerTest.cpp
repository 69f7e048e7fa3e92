/*
 * Checks that UpdateManager takes an updater's reports from another thread and applies them in the
 * main thread's event loop. The manager starts its updater when it is built, and passes a check on
 * only while the last delivered report allows one. Tests therefore work in two steps: join the
 * updater's thread so that the report has been sent, then run the event loop so that it arrives.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <mutex>
#include <thread>

#include "Runyard/integrations/UpdateManager.h"
#include "tests/support/WaitFor.h"

namespace runyard {
namespace {

// An updater that reports from a thread of its own, as update frameworks do.
class FakeUpdater final : public Updater {
  public:
    // A std::thread destroyed while still joinable ends the program, and the running report also
    // uses the mutex and the handler.
    ~FakeUpdater() override { join(); }
    QString frameworkName() const override { return "Fake"; }
    void setCanCheckHandler(std::function<void(bool)> handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    void start() override {
        ++starts;
        if (failStart) throw std::runtime_error("no feed configured");
        report(initial);
    }
    void checkForUpdates() override { ++checks; }

    // Joins the previous report first, because assigning over a joinable std::thread ends the
    // program. This also keeps reports in the order they were made.
    void report(bool value) {
        join();
        thread_ = std::thread([this, value] {
            std::lock_guard lock(mutex_);
            if (handler_) handler_(value);
        });
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

    bool initial = true;
    bool failStart = false;
    std::atomic<int> starts{0};
    std::atomic<int> checks{0};

  private:
    std::mutex mutex_;
    std::function<void(bool)> handler_;
    std::thread thread_;
};

TEST(UpdateManager, MirrorsReportsOnTheMainThreadOnly) {
    auto owned = std::make_unique<FakeUpdater>();
    // Ownership moves to the manager on the next line, so this reference is good only while the
    // manager lives.
    FakeUpdater& updater = *owned;
    UpdateManager manager(std::move(owned));
    // The updater has already started by now, but its first report waits in the event loop, so the
    // spy still sees that change.
    QSignalSpy changed(&manager, &UpdateManager::canCheckForUpdatesChanged);
    updater.join();
    EXPECT_EQ(updater.starts, 1);
    EXPECT_FALSE(manager.canCheckForUpdates()); // delivered through the event loop, not yet
    ASSERT_TRUE(test::waitFor([&] { return manager.canCheckForUpdates(); }, 5000));
    EXPECT_EQ(changed.count(), 1);
    manager.checkForUpdates();
    EXPECT_EQ(updater.checks, 1);

    updater.report(false);
    ASSERT_TRUE(test::waitFor([&] { return !manager.canCheckForUpdates(); }, 5000));
    manager.checkForUpdates();
    EXPECT_EQ(updater.checks, 1);
    updater.report(false);
    updater.join();
    // Without this the equal report would still be queued, and the count would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2); // an equal report is no change
}

TEST(UpdateManager, FailedStartIsPrintedAndTheManagerStays) {
    auto owned = std::make_unique<FakeUpdater>();
    owned->failStart = true;
    ::testing::internal::CaptureStdout();
    UpdateManager manager(std::move(owned));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Fake updater failed to start: no feed configured\n");
    EXPECT_FALSE(manager.canCheckForUpdates());
}

TEST(UpdateManager, ReportsAfterTheManagerIsGoneAreDropped) {
    auto owned = std::make_unique<FakeUpdater>();
    FakeUpdater* updater = owned.get();
    {
        UpdateManager manager(std::move(owned));
        updater->report(true);
        updater->join();
    } // the queued report is for a deleted manager
    // Runs whatever is still queued; the test passes if nothing touches the deleted manager.
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST(UpdateManager, LinuxNeverAllowsACheck) {
    UpdateManager& manager = UpdateManager::shared();
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager.canCheckForUpdates());
    manager.checkForUpdates();
    EXPECT_FALSE(manager.canCheckForUpdates());
}

} // namespace
} // namespace runyard
