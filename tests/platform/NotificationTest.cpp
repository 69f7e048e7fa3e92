/*
 * Checks notifications sent through socket files in one folder, each named after the notification
 * and a process id. A post goes to the observers of its name, which collect it with wait() or
 * drain() and learn how many arrived. Socket files left by ended processes are cleared by a post
 * or by a new observer. Each test creates its TempEnvironment first, because the folder's place is
 * read from the environment.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "shared/platform/Notification.h"
#include "shared/platform/Paths.h"
#include "tests/support/TempEnvironment.h"

using namespace runyard::platform;
using namespace std::chrono_literals;

namespace {
// A socket file as a killed observer leaves it: bound, then closed without being removed.
void leftBehind(const std::filesystem::path& path) {
    // Closing a Unix socket does not delete its file, so the path stays while nobody receives on
    // it.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}
} // namespace

TEST(Notification, EachPostReachesEveryObserverOnce) {
    runyard::test::TempEnvironment env;
    NotificationObserver first("com.zorvane.runyard.test");
    NotificationObserver second("com.zorvane.runyard.test");
    NotificationObserver other("com.zorvane.runyard.other");
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(second.isValid());

    for (int i = 0; i < 3; ++i)
        postNotification("com.zorvane.runyard.test");

    int seen = 0;
    // One wait() may return several posts, so the counts are added up, for at most 50 waits of 100
    // ms.
    for (int i = 0; i < 50 && seen < 3; ++i)
        seen += first.wait(100ms);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(second.drain(), 3);
    EXPECT_EQ(other.drain(), 0);
    EXPECT_EQ(first.wait(50ms), 0);
}

TEST(Notification, StaleSocketsAreRemovedAndPostsNeverBlock) {
    runyard::test::TempEnvironment env;
    { NotificationObserver makeFolder("com.zorvane.runyard.test"); }
    // A socket file whose process is gone: bound, then closed without being removed.
    std::filesystem::path stale = notificationDirectory() / "com.zorvane.runyard.test.999999";
    leftBehind(stale);
    ASSERT_TRUE(std::filesystem::exists(stale));

    postNotification("com.zorvane.runyard.test");
    EXPECT_FALSE(std::filesystem::exists(stale));

    // The observer never drains while posts pile up: every post still returns at once.
    NotificationObserver idle("com.zorvane.runyard.test");
    for (int i = 0; i < 2000; ++i)
        postNotification("com.zorvane.runyard.test");
    // Asks only for more than zero: how many of the 2000 posts are kept depends on the queue's
    // size.
    EXPECT_GT(idle.drain(), 0);
    EXPECT_TRUE(std::filesystem::exists(notificationDirectory())); // a full queue is not a dead observer
}

// After a kill -9 the socket stays; the next observer of the name removes it, and only it.
TEST(Notification, ANewObserverRemovesTheSocketsOfProcessesThatAreGone) {
    runyard::test::TempEnvironment env;
    { NotificationObserver makeFolder("com.zorvane.runyard.test"); }
    // Yields the id of a process that has gone: the child exits at once, and the waitpid below
    // takes it out of the process table, where it would otherwise stay as a zombie.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const auto folder = notificationDirectory();
    const auto stale = folder / ("com.zorvane.runyard.test." + std::to_string(gone));
    const auto staleSecond = folder / ("com.zorvane.runyard.test." + std::to_string(gone) + "-2");
    // The test's parent is still running, so a socket under its id must stay.
    const auto alive = folder / ("com.zorvane.runyard.test." + std::to_string(getppid()));
    const auto otherName = folder / ("com.zorvane.runyard.other." + std::to_string(gone));
    for (const auto& path : {stale, staleSecond, alive, otherName})
        leftBehind(path);

    NotificationObserver observer("com.zorvane.runyard.test");
    ASSERT_TRUE(observer.isValid());
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_FALSE(std::filesystem::exists(staleSecond));
    EXPECT_TRUE(std::filesystem::exists(alive));
    EXPECT_TRUE(std::filesystem::exists(otherName));
}

TEST(Notification, RefusesAFolderOpenToOthers) {
    runyard::test::TempEnvironment env;
    std::error_code ec;
    ASSERT_TRUE(createPrivateDirectories(notificationDirectory(), ec));
    // chmod ignores the umask, so the folder really becomes open to all users, and the observer
    // must then refuse it.
    chmod(notificationDirectory().c_str(), 0777);
    NotificationObserver observer("com.zorvane.runyard.test");
    EXPECT_FALSE(observer.isValid());
}
