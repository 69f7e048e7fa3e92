/*
 * Decides which launch becomes the app and lets later launches reach it. claimOrHandOver() tries
 * the file lock and, when it is taken, sends a request over the socket, repeating both until one
 * works or time runs out. The lock holder runs InstanceServer, which gives each connection an
 * InstanceClient that reads one line, answers and deletes itself. The lock must be held before
 * listen(), since that removes whatever socket file exists.
 */
#include "Runyard/app/SingleInstance.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "shared/platform/Paths.h"

namespace runyard {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr qsizetype maximumRequest = 64;
constexpr int silentClientMs = 2000;

// Never negative, because poll() would take a negative timeout as waiting forever.
long long remainingMs(Clock::time_point deadline) {
    return std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

} // namespace

namespace instance {

fs::path runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return fs::path(runtime) / "runyard-app";
    // The shared /tmp needs the user id in the name to keep users' folders apart.
    return fs::path("/tmp") / ("runyard-app-" + std::to_string(getuid()));
}

fs::path lockPath(const fs::path& folder) {
    return folder / "instance.lock";
}

fs::path socketPath(const fs::path& folder) {
    return folder / "instance.sock";
}

bool prepareFolder(const fs::path& folder) {
    std::error_code ec;
    if (!platform::createPrivateDirectories(folder, ec)) return false;
    struct stat info {};
    // lstat() does not follow a symbolic link, so a link placed at this path is refused even when
    // it leads to a directory.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != getuid()) return false;
    return (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool sendReopen(const fs::path& folder, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const std::string path = socketPath(folder).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit with its terminating zero; a longer one would be cut off and name another
    // socket.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answered = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const char request[] = "reopen\n";
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) == ssize_t(sizeof request - 1)) {
            std::string reply;
            // A stream may deliver the reply in pieces, so reading goes on until a newline, 16
            // bytes, or the deadline.
            while (reply.find('\n') == std::string::npos && reply.size() < 16) {
                pollfd pfd{fd, POLLIN, 0};
                const int ready = ::poll(&pfd, 1, int(remainingMs(deadline)));
                if (ready <= 0) break;
                char buffer[16];
                const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
                if (count <= 0) break;
                reply.append(buffer, size_t(count));
            }
            answered = reply.rfind("ok\n", 0) == 0;
        }
    }
    ::close(fd);
    return answered;
}

Claim claimOrHandOver(std::chrono::milliseconds timeout) {
    Claim claim;
    claim.folder = runtimeFolder();
    if (!prepareFolder(claim.folder)) return claim; // unguarded
    // The lock lasts as long as any copy of this descriptor is open. Close-on-exec keeps programs
    // started by the app from holding it after the app has ended.
    const int fd = ::open(lockPath(claim.folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return claim;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            claim.outcome = Claim::Outcome::primary;
            claim.lockFd = fd;
            return claim;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return claim; // unguarded
        }
        // Another launch holds the lock: it is the app, or it is starting and about to listen.
        if (sendReopen(claim.folder, std::chrono::milliseconds(std::min<long long>(remainingMs(deadline), 3000)))) {
            ::close(fd);
            claim.outcome = Claim::Outcome::handedOver;
            return claim;
        }
        if (Clock::now() >= deadline) {
            ::close(fd);
            claim.outcome = Claim::Outcome::unanswered;
            return claim;
        }
        // Connecting fails at once while nobody listens; the pause keeps this loop from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

} // namespace instance

namespace {

// One connected client of the listener: what it sent so far, read as it arrives; it is dropped when it
// sends anything but "reopen", more than a short line, or nothing for a while.
class InstanceClient : public QObject {
  public:
    InstanceClient(int fd, InstanceServer* server) : QObject(server), fd_(fd), server_(server) {
        auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { read(); });
        // Runs once from the connection on and is not restarted by arriving data. Deleting the
        // client cancels it.
        QTimer::singleShot(silentClientMs, this, [this] { drop(); });
    }
    ~InstanceClient() override { ::close(fd_); }

    void read() {
        if (done_) return;
        char chunk[maximumRequest + 1];
        const ssize_t count = ::recv(fd_, chunk, sizeof chunk, 0);
        // No data yet is not an end: accept() calls read() right away, often before the client has
        // sent anything.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (count <= 0) return drop();
        request_.append(chunk, count);
        // A line may come in parts: "reo" is kept until "pen\n" completes it. Bytes after the
        // newline are ignored.
        const qsizetype end = request_.indexOf('\n');
        if (end < 0) {
            if (request_.size() > maximumRequest) drop();
            return;
        }
        if (request_.left(end) == "reopen") {
            const char reply[] = "ok\n";
            (void)::send(fd_, reply, sizeof reply - 1, MSG_NOSIGNAL);
            // The client is finished before the signal goes out, so slots that run an event loop
            // cannot make it read again.
            drop();
            emit server_->reopenRequested();
        } else {
            drop();
        }
    }

  private:
    void drop() {
        if (done_) return;
        done_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        // Deletion is deferred because this can run inside the slot of the client's own notifier.
        // The descriptor stays open until the destructor, and done_ blocks further work until
        // then.
        deleteLater();
    }

    int fd_;
    InstanceServer* server_;
    QByteArray request_;
    bool done_ = false;
};

} // namespace

InstanceServer::InstanceServer(fs::path folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

InstanceServer::~InstanceServer() {
    // The socket file stays on disk; the next listen() removes it.
    if (listenFd_ >= 0) ::close(listenFd_);
}

bool InstanceServer::listen() {
    const std::string path = instance::socketPath(folder_).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Only the lock holder gets here: whatever socket is there is a dead app's.
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Permissions are narrowed between bind() and listen(), so no connection can be made before
    // they apply.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    listenFd_ = fd;
    auto* notifier = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InstanceServer::accept);
    return true;
}

void InstanceServer::accept() {
    // One activation may stand for several waiting clients; the non-blocking socket ends the loop
    // with an error when the queue is empty.
    for (;;) {
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR) continue;
            return; // nothing more waiting (or a client that went away before being taken)
        }
        auto* connection = new InstanceClient(client, this);
        connection->read(); // what arrived with the connection
    }
}

} // namespace runyard
