// The settings file is written on the writer's thread: setters never wait for the disk, newer snapshots
// supersede waiting ones, the file ends with the last one, waiting for writes (quit, closing the store)
// loses nothing, and a failed write still reaches the user.
#include <QSignalSpy>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Runyard/engine/settings/SettingsStore.h"
#include "shared/platform/SettingsFile.h"
#include "tests/engine_settings/AppCatalogueSupport.h"

namespace runyard::test {
namespace {

namespace fs = std::filesystem;

// A disk that holds each write until the test lets it through, and remembers what it was given.
class HeldDisk {
  public:
    SettingsFileWriter::WriteFile writer() {
        return [this](const nlohmann::json& values, const fs::path& file, std::string* error) {
            std::unique_lock lock(mutex_);
            ++started_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_ >= started_; });
            threads_.push_back(std::this_thread::get_id());
            written_.push_back(values);
            if (!failWith_.empty()) {
                *error = failWith_;
                return false;
            }
            lock.unlock();
            return platform::writeSettingsFile(values, error, file);
        };
    }
    void waitForStarted(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ >= count; });
    }
    void release(int count) {
        std::lock_guard lock(mutex_);
        released_ = count;
        changed_.notify_all();
    }
    void failWith(std::string error) {
        std::lock_guard lock(mutex_);
        failWith_ = std::move(error);
    }
    std::vector<nlohmann::json> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    int released_ = 0;
    std::string failWith_;
    std::vector<nlohmann::json> written_;
    std::vector<std::thread::id> threads_;
};

class SettingsWriterTest : public AppCatalogueTest {};

TEST_F(SettingsWriterTest, SettersReturnWhileTheDiskIsBusyAndTheFileEndsWithTheLastValues) {
    HeldDisk disk;
    SettingsStore store(settingsFile(), disk.writer());
    store.setOutputBufferSize(25000);
    disk.waitForStarted(1); // the first write is on the disk, held there
    // These return at once, with the first write still held; each changes the values in memory.
    store.setOutputBufferSize(50000);
    store.setPersistOutput(false);
    store.setOutputBufferSize(10000);
    EXPECT_EQ(store.outputBufferSize(), 10000);
    EXPECT_FALSE(fs::exists(settingsFile()));

    disk.release(100);
    store.waitForWrites();
    const std::vector<nlohmann::json> written = disk.written();
    // The first snapshot, then only the newest of those that waited meanwhile.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0]["outputBufferSize"], 25000);
    EXPECT_EQ(written[1]["outputBufferSize"], 10000);
    EXPECT_EQ(written[1]["persistOutput"], false);
    EXPECT_EQ(platform::readSettingsFile(settingsFile())["outputBufferSize"], 10000);
    for (std::thread::id thread : disk.threads())
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_TRUE(store.lastWriteError().empty());
}

TEST_F(SettingsWriterTest, ClosingTheStoreWritesWhatIsStillWaiting) {
    HeldDisk disk;
    std::thread releaser;
    {
        SettingsStore store(settingsFile(), disk.writer());
        store.setShowInMenuBar(true);
        disk.waitForStarted(1);
        store.setValueDeferred("outputFontSize", 15); // typed, not yet handed over
        releaser = std::thread([&] { disk.release(100); });
    } // waits for the held write and writes the deferred one
    releaser.join();
    const nlohmann::json saved = platform::readSettingsFile(settingsFile());
    EXPECT_EQ(saved["showInMenuBar"], true);
    EXPECT_EQ(saved["outputFontSize"], 15);
}

TEST_F(SettingsWriterTest, AFailedWriteIsReportedAndTheNextGoodOneClearsIt) {
    HeldDisk disk;
    disk.release(100);
    disk.failWith("No space left on device");
    SettingsStore store(settingsFile(), disk.writer());
    QSignalSpy notSaved(&store, &SettingsStore::settingsNotSaved);
    store.setShowInMenuBar(true);
    // Reported through the event loop, without anyone waiting for the write.
    EXPECT_TRUE(processEventsUntil([&] { return !store.lastWriteError().empty(); }));
    EXPECT_EQ(store.lastWriteError(), "No space left on device");
    EXPECT_TRUE(store.showInMenuBar()); // kept in memory
    EXPECT_FALSE(fs::exists(settingsFile()));
    ASSERT_EQ(notSaved.count(), 1);
    EXPECT_EQ(notSaved.at(0).at(0).toString(), "Failed to save settings: No space left on device");
    // The same failure again is not told twice.
    store.setOutputFontSize(15);
    store.waitForWrites();
    QCoreApplication::processEvents();
    EXPECT_EQ(notSaved.count(), 1);

    disk.failWith("");
    store.setShowInMenuBar(false);
    store.waitForWrites();
    EXPECT_TRUE(store.lastWriteError().empty());
    EXPECT_EQ(platform::readSettingsFile(settingsFile())["showInMenuBar"], false);
    // The result already taken in is not applied a second time when its queued copy arrives.
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.lastWriteError().empty());
    // After a good write, a failure is news again.
    disk.failWith("No space left on device");
    store.setShowInMenuBar(true);
    EXPECT_TRUE(processEventsUntil([&] { return notSaved.count() == 2; }));
}

} // namespace
} // namespace runyard::test
