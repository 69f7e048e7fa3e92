/*
 * Repeats the running gtest case in a forked child that has given up root, then turns the child's
 * exit status into assertions in the parent. User ids, a descriptor of the executable and the
 * arguments are prepared before the fork, so the child makes only system calls. Statuses 120 to
 * 123 name the child step that failed; other codes come from the repeated run.
 */
#include "tests/support/Unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace runyard::test {

void runCurrentTestAsNobody() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(test, nullptr);
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "no user nobody to run the test as";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    ASSERT_NE(uid, 0u);

    // Opened while still privileged: the program's folders need not be open to `nobody`.
    const int program = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(program, 0) << std::strerror(errno);
    std::string name = "test-as-nobody";
    // Suite Files and test ReadOnly give --gtest_filter=Files.ReadOnly, so the child runs that
    // test alone.
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // These pointers refer to the two strings above, which must stay alive and unchanged until the
    // exec.
    std::vector<char*> argv{name.data(), filter.data(), nullptr};

    // Between fork and exec only async-signal-safe calls; a failure is told by the exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        if (::chdir("/") != 0) ::_exit(120);
        // The user id goes last: once it is dropped, the process may no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(121);
        if (::setuid(0) == 0) ::_exit(122); // the drop must not be undoable
        ::fexecve(program, argv.data(), environ);
        ::_exit(123);
    }
    ::close(program);
    int status = 0;
    // A signal can interrupt the wait, so EINTR means wait again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit code read below has meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << "the run as nobody ended by signal " << WTERMSIG(status);
    const int code = WEXITSTATUS(status);
    ASSERT_NE(code, 120) << "the run as nobody could not change to /";
    ASSERT_NE(code, 121) << "could not become nobody";
    ASSERT_NE(code, 122) << "the switch to nobody could be undone";
    ASSERT_NE(code, 123) << "the test program could not be started again as nobody";
    EXPECT_EQ(code, 0) << "the test failed when run as nobody (its output is above)";
}

} // namespace runyard::test
