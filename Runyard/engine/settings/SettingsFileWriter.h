#pragma once
// Writes the settings file on a thread of its own, so that no window waits for the disk (each write is
// a whole-file replace with an fsync). Every hand-over is a snapshot of all values: while one is being
// written, newer ones replace each other and only the newest is written next, so the file always ends
// up holding the last snapshot handed over, and snapshots reach the disk in the order they were given.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace runyard {

class SettingsFileWriter {
  public:
    struct Result {
        uint64_t generation = 0; // of the snapshot written; 0 before the first write
        std::string error;       // empty when it was written
    };
    // Called on the writer's thread after each write.
    using Written = std::function<void(const Result&)>;

    // `write` replaces the file with a snapshot (tests inject failures and slow disks); by default the
    // platform's atomic settings-file write.
    using WriteFile = std::function<bool(const nlohmann::json&, const std::filesystem::path&, std::string*)>;

    explicit SettingsFileWriter(std::filesystem::path file, Written written = {}, WriteFile write = {});
    // Writes what is still waiting, then ends the thread.
    ~SettingsFileWriter();
    SettingsFileWriter(const SettingsFileWriter&) = delete;
    SettingsFileWriter& operator=(const SettingsFileWriter&) = delete;

    // Hands a snapshot over without waiting; returns its generation (1, 2, ...).
    uint64_t submit(nlohmann::json values);
    // Waits until every snapshot handed over so far is on disk (or failed); the last write's result.
    Result waitUntilWritten();

  private:
    void run();

    const std::filesystem::path file_;
    const Written written_;
    const WriteFile write_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::optional<nlohmann::json> waiting_;
    uint64_t submitted_ = 0;
    Result last_;
    bool stopping_ = false;
    std::thread thread_; // started by the first snapshot
};

} // namespace runyard
