// One app per user: the lock, the socket, what later launches and strangers send, and two real launches.
#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <atomic>
#include <csignal>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "Runyard/app/SingleInstance.h"
#include "tests/app/ShellTestSupport.h"

namespace runyard::test {
namespace {

namespace fs = std::filesystem;
using Claim = instance::Claim;

// The claim and reopen calls block until they are answered, and the server answers from this
// thread's event loop. Called directly from the test they would hold up the very loop they wait
// for, so both helpers use a worker thread.
class SingleInstanceTest : public ::testing::Test {
  protected:
    // Claims in another thread while this one runs the event loop (the server lives here).
    Claim claimElsewhere(std::chrono::milliseconds timeout) {
        std::atomic<bool> done{false};
        // Needs no lock: the worker writes it and this thread reads it only after join().
        Claim result;
        std::thread worker([&] {
            result = instance::claimOrHandOver(timeout);
            done = true;
        });
        // The limit ends only the polling; join() still waits for the worker, however long it
        // takes.
        waitFor([&] { return done.load(); }, 60000);
        worker.join();
        return result;
    }
    bool reopenElsewhere(const fs::path& folder) {
        std::atomic<bool> done{false};
        bool answered = false;
        std::thread worker([&] {
            answered = instance::sendReopen(folder, std::chrono::seconds(10));
            done = true;
        });
        waitFor([&] { return done.load(); }, 60000);
        worker.join();
        return answered;
    }
    TempEnvironment env;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsOverToTheHolder) {
    // The primary claim carries an open descriptor that holds the lock, and the test has to close
    // it.
    const Claim first = instance::claimOrHandOver();
    ASSERT_EQ(first.outcome, Claim::Outcome::primary);
    EXPECT_EQ(first.folder, env.runtimeHome() / "runyard-app");
    struct stat info {};
    ASSERT_EQ(stat(first.folder.c_str(), &info), 0);
    // The mask drops the file type bits. 0700 lets the owner in and nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    InstanceServer server(first.folder);
    // Listening has to come before the second claim, which would otherwise find the lock taken and
    // nobody to answer.
    ASSERT_TRUE(server.listen());
    QSignalSpy reopened(&server, &InstanceServer::reopenRequested);
    EXPECT_EQ(claimElsewhere(std::chrono::seconds(10)).outcome, Claim::Outcome::handedOver);
    EXPECT_EQ(reopened.count(), 1);
    ::close(first.lockFd);
}

TEST_F(SingleInstanceTest, AHolderThatNeverListensIsNotJoinedByASecondApp) {
    const Claim first = instance::claimOrHandOver();
    ASSERT_EQ(first.outcome, Claim::Outcome::primary);
    // Both claims come from this one process, so the lock must conflict between two openings and
    // not just between processes. The short limit is there because no answer will come.
    EXPECT_EQ(claimElsewhere(std::chrono::milliseconds(500)).outcome, Claim::Outcome::unanswered);
    ::close(first.lockFd);
    // The lock went with its holder: the next launch is the app.
    const Claim next = instance::claimOrHandOver();
    EXPECT_EQ(next.outcome, Claim::Outcome::primary);
    ::close(next.lockFd);
}

TEST_F(SingleInstanceTest, AStaleSocketNeverBlocksAStart) {
    const fs::path folder = env.runtimeHome() / "runyard-app";
    // bind() does not create missing folders, so the folder has to exist first.
    ASSERT_TRUE(instance::prepareFolder(folder));
    // A socket file left by an app that died: bound, never unlinked.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, instance::socketPath(folder).c_str());
    // bind() creates the file and close() leaves it behind. With no listener, a connection to it
    // is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    const Claim claim = instance::claimOrHandOver();
    ASSERT_EQ(claim.outcome, Claim::Outcome::primary);
    InstanceServer server(claim.folder);
    // Binding to a path that already exists fails, so success here means the old file did not
    // stand in the way.
    EXPECT_TRUE(server.listen());
    // A full round trip shows that the new socket really answers, beyond listen() having returned
    // true.
    EXPECT_TRUE(reopenElsewhere(claim.folder));
    ::close(claim.lockFd);
}

TEST_F(SingleInstanceTest, StrangersAreDroppedAndReopenStillWorks) {
    const Claim claim = instance::claimOrHandOver();
    ASSERT_EQ(claim.outcome, Claim::Outcome::primary);
    InstanceServer server(claim.folder);
    ASSERT_TRUE(server.listen());
    QSignalSpy reopened(&server, &InstanceServer::reopenRequested);
    const QString path = QString::fromStdString(instance::socketPath(claim.folder).string());

    // The caller keeps each socket alive and never closes it, so a disconnect seen below comes
    // from the server.
    auto connectClient = [&] {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    };
    auto garbage = connectClient();
    // A complete line, but not the known command.
    garbage->write("hello there\n");
    auto oversized = connectClient();
    // 100000 bytes without a line end, so the server cannot wait for a newline before it drops the
    // client.
    oversized->write(QByteArray(100000, 'x'));
    auto silent = connectClient();
    for (auto* socket : {garbage.get(), oversized.get()})
        EXPECT_TRUE(waitFor([&] { return socket->state() == QLocalSocket::UnconnectedState; }, 10000));
    // This client sends nothing, so there is no bad input to react to: the server has to give up
    // on it by itself within the 10 seconds.
    EXPECT_TRUE(waitFor([&] { return silent->state() == QLocalSocket::UnconnectedState; }, 10000));
    EXPECT_EQ(reopened.count(), 0);

    auto client = connectClient();
    client->write("reopen\n");
    // "ok" and its newline are 3 bytes and may arrive in pieces, so reading waits for all three or
    // for a whole line.
    ASSERT_TRUE(waitFor([&] { return client->bytesAvailable() >= 3 || client->canReadLine(); }, 10000));
    EXPECT_EQ(client->readAll(), "ok\n");
    EXPECT_EQ(reopened.count(), 1);
    ::close(claim.lockFd);
}

// The app itself, twice, on one runtime folder: the second launch hands over and ends; the first keeps
// running until SIGTERM, which it answers by ending in order with status 0.
TEST_F(SingleInstanceTest, TwoLaunchesOfTheAppHandOver) {
    // The app is expected in the same folder as the test program.
    const QString app = QCoreApplication::applicationDirPath() + "/Runyard";
    ASSERT_TRUE(QFileInfo::exists(app)) << app.toStdString();
    // Copied from this process after the fixture has set up its environment, so both launches use
    // the runtime folder watched below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This Qt platform needs no display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SHELL", "/bin/sh");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(app, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const fs::path socket = instance::socketPath(env.runtimeHome() / "runyard-app");
    // The socket file shows that the first launch has got as far as its server. Without this wait
    // the second could start too early and become the app itself.
    ASSERT_TRUE(waitFor([&] { return fs::exists(socket); }, 60000));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(app, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // Handing over must not end the app that was already running.
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    // A process killed by the signal's default action would be reported as CrashExit, so
    // NormalExit shows that the app handled SIGTERM itself.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
}

} // namespace
} // namespace runyard::test
