#pragma once
// Tells the parent of a fork() when its child has exec'd. Until then the child is a copy of the test:
// its signal settings, environment (as /proc shows it), command line and session may not yet be the
// ones it was made to run with, and a signal sent then meets the copy. Made before fork(); the child
// needs nothing more, for the pipe closes on exec.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace runyard::test {

class ExecHandshake {
  public:
    ExecHandshake() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    ~ExecHandshake() {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    ExecHandshake(const ExecHandshake&) = delete;
    ExecHandshake& operator=(const ExecHandshake&) = delete;

    // In the parent: returns once the child has exec'd or ended (the write end, shut on exec, then has
    // no holder left; a child forked meanwhile by another thread holds it until its own exec).
    void waitForExec() {
        ::close(fds_[1]);
        fds_[1] = -1;
        char ignored;
        while (::read(fds_[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        ::close(fds_[0]);
        fds_[0] = -1;
    }

  private:
    int fds_[2] = {-1, -1};
};

} // namespace runyard::test
