/*
 * Mounts a size-limited tmpfs in the constructor and detaches it in the destructor, keeping a
 * mount failure as text instead of throwing. In between, a test can use up the space through one
 * filler file and get it back by deleting that file, so both steps must agree on its name.
 */
#include "tests/support/SmallTmpfs.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace runyard::test {

namespace {
constexpr const char* fillerName = ".filler";
}

SmallTmpfs::SmallTmpfs(const std::filesystem::path& directory, size_t bytes) : directory_(directory) {
    std::error_code ignored;
    std::filesystem::create_directories(directory_, ignored);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", directory_.c_str(), "tmpfs", 0, options.c_str()) == 0)
        mounted_ = true;
    else
        error_ = std::strerror(errno);
}

SmallTmpfs::~SmallTmpfs() {
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
}

bool SmallTmpfs::fill() {
    const std::filesystem::path filler = directory_ / fillerName;
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<char> block(65536, 'x');
    bool full = false;
    // A short write keeps the block size and ENOSPC halves it: 65536 reaches 1 after 16 halvings,
    // and only a refused single byte counts as full.
    for (size_t size = block.size(); size > 0;) {
        const ssize_t written = ::write(fd, block.data(), size);
        if (written < 0 && errno == ENOSPC) {
            if (size == 1) {
                full = true;
                break;
            }
            size /= 2; // the last pages, down to a byte
        } else if (written <= 0) {
            break;
        }
    }
    ::close(fd);
    return full;
}

void SmallTmpfs::release() {
    std::error_code ignored;
    std::filesystem::remove(directory_ / fillerName, ignored);
}

} // namespace runyard::test
