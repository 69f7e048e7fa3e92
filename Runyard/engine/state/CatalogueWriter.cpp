/*
 * Turns each request into a closure that the executor runs on its worker, and turns what it throws
 * into a message for the caller. Writes and reads both pass through run(), which holds the retry
 * loop and the count of pending work. The plain counters change only in the calls handed back,
 * apart from the increment made when work is asked for.
 */
#include "Runyard/engine/state/CatalogueWriter.h"

#include <sqlite3.h>
#include <thread>

namespace runyard {

namespace {

constexpr auto retryPause = std::chrono::milliseconds(50);

// Both codes mean a lock conflict, which may pass with time; any other database error ends the
// tries at once.
bool isBusy(const db::DatabaseError& error) {
    return error.code() == SQLITE_BUSY || error.code() == SQLITE_LOCKED;
}

} // namespace

CatalogueWriter::CatalogueWriter(std::chrono::milliseconds busyBudget) : busyBudget_(busyBudget) {}

// The executor is the last member declared and so is destroyed first, while the budget and the
// counters its remaining work uses still exist.
CatalogueWriter::~CatalogueWriter() {
    // Quitting: what is still queued gets one try each (the connection's own busy time-out) instead of
    // the whole budget.
    busyBudget_ = std::chrono::milliseconds(0);
}

void CatalogueWriter::write(const std::shared_ptr<CatalogueDatabase>& database, QObject* receiver, Body body, Done done) {
    // Whether the write stored a change: one that changed nothing gets through even on a full disk.
    auto changed = std::make_shared<bool>(false);
    run(
        receiver,
        [database, body = std::move(body), changed] {
            if (!database) throw CatalogueDatabaseError(CatalogueDatabaseError::Kind::notInitialized);
            database->write([&](db::Connection& connection) {
                // The connection's running total is compared before and after the body: 120 then
                // 123 means a change was stored. Each try takes its own starting total.
                const int64_t before = sqlite3_total_changes64(connection.handle());
                body(connection);
                *changed = sqlite3_total_changes64(connection.handle()) != before;
            });
        },
        [this, done = std::move(done), changed](const std::optional<std::string>& failure) {
            // Counted before `done` runs, so the caller's callback already sees its own write in
            // the total.
            if (!failure && *changed) ++writesStored_;
            if (done) done(failure);
        });
}

void CatalogueWriter::read(const std::shared_ptr<CatalogueDatabase>& database, QObject* receiver, Body body, Done done) {
    run(
        receiver,
        [database, body = std::move(body)] {
            if (!database) throw CatalogueDatabaseError(CatalogueDatabaseError::Kind::notInitialized);
            database->read(body);
        },
        std::move(done));
}

void CatalogueWriter::run(QObject* receiver, std::function<void()> work, Done done) {
    ++pending_;
    auto attempt = [this, work = std::move(work)]() -> std::optional<std::string> {
        // The budget starts when the work's turn comes, so time spent in the queue does not use it
        // up.
        const auto deadline = std::chrono::steady_clock::now() + busyBudget_.load();
        for (;;) {
            try {
                work();
                return std::nullopt;
            } catch (const db::DatabaseError& error) {
                // The deadline is tested only after a failed try, so even a budget of zero gives
                // the work one try.
                if (!isBusy(error) || std::chrono::steady_clock::now() >= deadline) return std::string(error.what());
            } catch (const std::exception& error) {
                return std::string(error.what());
            }
            ++busyRetries_;
            std::this_thread::sleep_for(retryPause);
        }
    };
    executor_.post(receiver, std::move(attempt), [this, done = std::move(done)](std::optional<std::string> failure) {
        --pending_;
        if (done) done(failure);
    });
}

void CatalogueWriter::waitUntilIdle() {
    while (pending_ > 0) {
        // The outcomes are run here because this thread is blocked and cannot deliver them from
        // its event loop; running them is what lowers the pending count.
        executor_.waitForIdle();
        executor_.runHandedBackCalls();
    }
}

} // namespace runyard
