/*
 * A sender scans a private folder for sockets whose names begin with the notification's name and
 * sends each an empty datagram; an observer counts the datagrams waiting on its own socket. Sender
 * and observers share nothing but that folder, so both check it before use. An observer whose
 * construction stops early keeps descriptor -1, and its drain and wait then return 0.
 */
#include "shared/platform/Notification.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "shared/platform/Paths.h"
#include "shared/platform/ProcessInfo.h"

namespace runyard::platform {

namespace fs = std::filesystem;

namespace {

// The folder is usable only when it is ours and closed to others.
bool prepareFolder(const fs::path& folder) {
    std::error_code ec;
    if (!createPrivateDirectories(folder, ec)) return false;
    struct stat info {};
    // createPrivateDirectories accepts an existing folder whatever its owner or mode, so those are
    // checked here. lstat makes a symbolic link in the folder's place fail, even one that leads to
    // a folder.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != getuid()) return false;
    if (info.st_mode & (S_IRWXG | S_IRWXO)) return false;
    return true;
}

bool fillAddress(sockaddr_un& address, const fs::path& path) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The terminating NUL needs a byte too: with Linux's 108-byte sun_path, 107 characters fit and
    // 108 do not.
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Shared by the observers of every name in the process, so the second one gets "-1" even when its
// name differs from the first's.
std::atomic<int> observerCounter{0};

// Removes the "<name>.<pid>" and "<name>.<pid>-<n>" sockets whose process is gone (killed before it
// could remove its own).
void removeDeadObservers(const fs::path& folder, const std::string& name) {
    const std::string prefix = name + ".";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const std::string file = entry->d_name;
        if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string suffix = file.substr(prefix.size());
        // "jobs.123-2" under the name "jobs" gives the suffix "123-2" and the digits "123";
        // without a "-" the whole suffix is taken.
        const std::string digits = suffix.substr(0, suffix.find('-'));
        // Leaves alone the sockets of a longer name, such as "jobs.extra.12" when the name is
        // "jobs". Nine digits at most keep stol and pid_t within range.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid > 0 && !processExists(pid)) unlink((folder / file).c_str());
    }
    closedir(dir);
}

} // namespace

void postNotification(std::string_view name) {
    const fs::path folder = notificationDirectory();
    if (!prepareFolder(folder)) return;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    const std::string prefix = std::string(name) + ".";
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string file = entry->d_name;
            if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) continue;
            fs::path target = folder / file;
            sockaddr_un address{};
            if (!fillAddress(address, target)) continue;
            ssize_t sent = sendto(fd, "", 0, MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<sockaddr*>(&address), sizeof address);
            // A full queue gives EAGAIN instead: its observer is alive and has earlier posts
            // waiting, so its socket stays.
            if (sent < 0 && (errno == ECONNREFUSED || errno == ENOTSOCK)) unlink(target.c_str());
        }
        closedir(dir);
    }
    close(fd);
}

NotificationObserver::NotificationObserver(std::string name) : name_(std::move(name)) {
    const fs::path folder = notificationDirectory();
    if (!prepareFolder(folder)) return;
    removeDeadObservers(folder, name_);
    std::string suffix = std::to_string(getpid());
    int n = observerCounter.fetch_add(1);
    if (n > 0) suffix += "-" + std::to_string(n);
    socketPath_ = folder / (name_ + "." + suffix);
    sockaddr_un address{};
    if (!fillAddress(address, socketPath_)) return;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    unlink(socketPath_.c_str()); // a leftover of an earlier process with our pid
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return;
    }
    chmod(socketPath_.c_str(), 0600);
    // Set last, so that the destructor unlinks only a path this observer has bound.
    fd_ = fd;
}

NotificationObserver::~NotificationObserver() {
    if (fd_ >= 0) {
        close(fd_);
        unlink(socketPath_.c_str());
    }
}

int NotificationObserver::drain() {
    if (fd_ < 0) return 0;
    int count = 0;
    char buffer[64];
    while (true) {
        ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        // An empty datagram reads as 0 bytes, which is a post here and not an end of stream. The
        // loop ends on an error, such as EAGAIN once the queue is empty.
        if (n >= 0) {
            ++count;
            continue;
        }
        if (errno == EINTR) continue;
        break;
    }
    return count;
}

int NotificationObserver::wait(std::chrono::milliseconds timeout) {
    if (fd_ < 0) return 0;
    pollfd pfd{fd_, POLLIN, 0};
    int rc;
    do {
        rc = poll(&pfd, 1, static_cast<int>(timeout.count()));
    } while (rc < 0 && errno == EINTR);
    // A timeout or a poll error gives 0; with three posts waiting, one call returns 3.
    return rc > 0 ? drain() : 0;
}

} // namespace runyard::platform
