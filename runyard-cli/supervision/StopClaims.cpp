/*
 * Maps a run's instance id to one byte of a shared lock file and holds a write lock on that byte
 * while the run is being stopped, trying first without waiting so that the result can tell a free
 * run from one that another process was busy with.
 */
#include "runyard-cli/supervision/StopClaims.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace runyard::cli {

namespace {

// The byte that stands for a run: a 64-bit FNV-1a hash of its instance id, kept within the offsets a
// lock may take.
off_t claimOffset(const std::string& instanceId) {
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : instanceId) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return static_cast<off_t>(hash & 0x3FFFFFFFFFFFFFFFULL);
}

int lock(int fd, const std::string& instanceId, short type, bool wait) {
    // Zeroed because open-file-description locks require l_pid to be 0.
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = claimOffset(instanceId);
    region.l_len = 1;
    int rc;
    do {
        rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &region);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

StopClaims::StopClaims(const std::filesystem::path& lockFile) {
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

StopClaims::~StopClaims() {
    if (fd_ >= 0) ::close(fd_);
}

StopClaims::Outcome StopClaims::claim(const std::string& instanceId) {
    if (fd_ < 0) return Outcome::unavailable;
    if (lock(fd_, instanceId, F_WRLCK, false) == 0) return Outcome::claimed;
    // These two codes mean that another holder has the byte; any other error gives up instead of
    // blocking.
    if (errno != EAGAIN && errno != EACCES) return Outcome::unavailable;
    if (lock(fd_, instanceId, F_WRLCK, true) == 0) return Outcome::claimedAfterWait;
    return Outcome::unavailable;
}

void StopClaims::release(const std::string& instanceId) {
    if (fd_ >= 0) lock(fd_, instanceId, F_UNLCK, false);
}

} // namespace runyard::cli
