#pragma once
// The app's catalogue work off the main thread. One worker runs every write (and the reads that must
// see those writes) in the order they were asked for; a statement that meets the other program's lock
// is tried again until it gets through or the busy budget has passed, so a lock held for a few seconds
// only delays the write. The outcome comes back to the main thread, where the caller updates its state.
#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shared/catalogue/CatalogueDatabase.h"
#include "Runyard/engine/supervision/BackgroundExecutor.h"

namespace runyard {

class CatalogueWriter {
  public:
    // How long a write keeps trying while the catalogue is locked by another program.
    static constexpr std::chrono::milliseconds defaultBusyBudget{catalogueLockWaitMs};

    explicit CatalogueWriter(std::chrono::milliseconds busyBudget = defaultBusyBudget);
    // Runs what is queued, each with one try, then joins.
    ~CatalogueWriter();
    CatalogueWriter(const CatalogueWriter&) = delete;
    CatalogueWriter& operator=(const CatalogueWriter&) = delete;

    using Body = std::function<void(db::Connection&)>;
    // The failure's message, none on success.
    using Done = std::function<void(const std::optional<std::string>& failure)>;

    // `body` in one write transaction on the database's queue, on the worker; then `done` on the main
    // thread unless `receiver` is gone. The body may run more than once (each try is rolled back).
    void write(const std::shared_ptr<CatalogueDatabase>& database, QObject* receiver, Body body, Done done);
    // The same as one read (no transaction), in turn with the writes.
    void read(const std::shared_ptr<CatalogueDatabase>& database, QObject* receiver, Body body, Done done);
    // Any other catalogue work (export, restore), in turn with the writes and tried again the same way.
    void run(QObject* receiver, std::function<void()> work, Done done);

    // Main thread: waits until everything asked for so far has run and its outcome was handed back,
    // including work that those hand-backs asked for.
    void waitUntilIdle();
    // Work asked for whose outcome has not been handed back yet.
    int pending() const { return pending_; }
    // Writes that stored a change, as far as their outcome has been handed back.
    int64_t writesStored() const { return writesStored_; }

    void setBusyBudget(std::chrono::milliseconds budget) { busyBudget_ = budget; }
    // How many tries so far met the other program's lock and were made again.
    int busyRetries() const { return busyRetries_; }

  private:

    std::atomic<std::chrono::milliseconds> busyBudget_;
    std::atomic<int> busyRetries_ = 0;
    int pending_ = 0; // main thread only
    int64_t writesStored_ = 0; // main thread only
    BackgroundExecutor executor_;
};

} // namespace runyard
