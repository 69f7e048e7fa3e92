/*
 * Passes snapshots from submit() to a single writer thread through one waiting slot. The mutex
 * guards the slot, the counters and the last result, but is released during the write itself.
 * Generations tell waiters how far the disk has come.
 */
#include "Runyard/engine/settings/SettingsFileWriter.h"

#include "shared/platform/SettingsFile.h"

namespace runyard {

SettingsFileWriter::SettingsFileWriter(std::filesystem::path file, Written written, WriteFile write)
    : file_(std::move(file)), written_(std::move(written)),
      write_(write ? std::move(write) : WriteFile([](const nlohmann::json& values, const std::filesystem::path& path,
                                                     std::string* error) {
          return platform::writeSettingsFile(values, error, path);
      })) {}

SettingsFileWriter::~SettingsFileWriter() {
    {
        // Set under the lock, so that run() cannot miss the wake-up between testing its condition
        // and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

uint64_t SettingsFileWriter::submit(nlohmann::json values) {
    uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        waiting_ = std::move(values); // an older snapshot not yet taken is superseded
        generation = ++submitted_;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
    return generation;
}

SettingsFileWriter::Result SettingsFileWriter::waitUntilWritten() {
    std::unique_lock lock(mutex_);
    // Compares with the current count, so a snapshot submitted during the wait is waited for too.
    // Before the first one, 0 >= 0 returns at once.
    done_.wait(lock, [&] { return last_.generation >= submitted_; });
    return last_;
}

void SettingsFileWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return waiting_ || stopping_; });
        if (!waiting_) return; // stopping, and everything is written
        nlohmann::json values = std::move(*waiting_);
        waiting_.reset();
        // Read under the same lock that took the snapshot, so the two belong together. If 2 and 3
        // arrive while 1 is being written, the next result is 3 and none is reported for 2.
        const uint64_t generation = submitted_;
        lock.unlock();
        Result result{generation, {}};
        if (!write_(values, file_, &result.error) && result.error.empty()) result.error = "unknown error";
        if (written_) written_(result);
        lock.lock();
        last_ = std::move(result);
        done_.notify_all();
    }
}

} // namespace runyard
