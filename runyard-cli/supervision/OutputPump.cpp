#include "runyard-cli/supervision/OutputPump.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "shared/runtime/OutputLineSplitter.h"

namespace runyard::cli {

namespace {

// Writes the whole chunk; false when the terminal stream is gone.
bool echoAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

void pumpOutput(int fd, const PumpTarget& target, const std::atomic<bool>& abandon) {
    OutputLineSplitter splitter;
    OutputLineBlock batch; // the lines of one read, handed to the writer together
    // As large as a pipe's default capacity: a flood is read in a few large pieces.
    std::vector<char> buffer(65536);
    int echoFd = target.echoFd;
    bool draining = false;
    while (true) {
        if (!draining && abandon.load()) {
            draining = true;
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        if (!draining) {
            pollfd entry{fd, POLLIN, 0};
            int ready = poll(&entry, 1, 100);
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) continue;
        }
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && !draining) continue;
        if (n <= 0) break;
        size_t size = static_cast<size_t>(n);
        if (echoFd >= 0 && !echoAll(echoFd, buffer.data(), size)) echoFd = -1;
        if (target.writer) {
            Timestamp now = platform::now();
            splitter.feedEach(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(buffer.data()), size),
                              [&](std::string_view line) { batch.add(line); });
            target.writer->appendBatch(batch, target.stream, now);
        }
    }
    if (target.writer) {
        if (auto last = splitter.finish()) target.writer->append(std::move(*last), target.stream);
    }
    close(fd);
}

} // namespace runyard::cli
