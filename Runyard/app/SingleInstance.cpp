#include "Runyard/app/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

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

long long remainingMs(Clock::time_point deadline) {
    return std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

} // namespace

namespace instance {

fs::path runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return fs::path(runtime) / "runyard-app";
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
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != getuid()) return false;
    return (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool sendReopen(const fs::path& folder, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const std::string path = socketPath(folder).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answered = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const char request[] = "reopen\n";
        if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) == ssize_t(sizeof request - 1)) {
            std::string reply;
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
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

} // namespace instance

InstanceServer::InstanceServer(fs::path folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

InstanceServer::~InstanceServer() {
    if (server_) server_->close();
}

bool InstanceServer::listen() {
    const QString path = QString::fromStdString(instance::socketPath(folder_).string());
    // Only the lock holder gets here: whatever socket is there is a dead app's.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) return false;
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
    return true;
}

void InstanceServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(silentClientMs, socket, [guard] {
            if (!guard) return;
            guard->abort();
            guard->deleteLater();
        });
        if (socket->bytesAvailable() > 0) read(socket);
    }
}

void InstanceServer::read(QLocalSocket* socket) {
    // What the client sent so far rides on the socket itself.
    QByteArray buffer = socket->property("request").toByteArray();
    buffer += socket->read(maximumRequest + 1 - buffer.size());
    socket->setProperty("request", buffer);
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        if (buffer.size() > maximumRequest) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    if (buffer.left(end) == "reopen") {
        socket->write("ok\n");
        socket->flush();
        socket->disconnectFromServer();
        emit reopenRequested();
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace runyard
