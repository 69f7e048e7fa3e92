#pragma once
// Gives the memory that the allocator keeps after a burst of frees back to the system. After a flood
// of output (whose lines were made on reader threads, each in its own allocator arena) or after an
// entry with a full buffer is dismissed, glibc keeps most of the freed memory in its arenas, where it
// stays resident. A request waits until the output has been quiet for a moment, then trims every arena
// on a pool thread: the trim walks the heaps, which the main thread must not wait for.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

namespace runyard {

class HeapTrimmer : public QObject {
  public:
    // Freed memory worth a trim; less is left to the allocator.
    static constexpr size_t worthwhileBytes = size_t(4) << 20;
    static constexpr std::chrono::milliseconds quietTime{1500};

    explicit HeapTrimmer(QObject* parent = nullptr);

    // `bytes` of memory will be freed soon (dropped output lines, a dismissed entry's buffer): a trim
    // follows once no request has come for quietTime and the bytes add up to worthwhileBytes.
    void released(size_t bytes);
    // How many trims have run (or started); for tests.
    int trims() const { return trims_.load(); }

  private:
    void trim();

    QTimer timer_;
    size_t pendingBytes_ = 0;
    // Shared with a trim in progress, which may outlive the trimmer.
    std::shared_ptr<std::atomic<bool>> trimming_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int> trims_{0};
};

} // namespace runyard
