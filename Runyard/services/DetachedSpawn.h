#pragma once
// Starting a program that outlives nothing of the app: its own session (no controlling terminal),
// standard input and output on /dev/null, none of the app's other file descriptors, default signal
// handling. The app does not fork itself: the program is started with posix_spawn, and a small
// thread waits for its end so that no zombie is left behind.
#include <string>
#include <sys/types.h>
#include <vector>

namespace runyard::ui {

struct DetachedSpawnResult {
    pid_t pid = -1;  // the started program, or -1
    int error = 0;   // errno of the failure (ENOENT for a missing program, EACCES for one that is not executable, ...)
    bool started() const { return pid > 0; }
};

// Starts `program` (looked up on PATH when it holds no "/") with `arguments` in `workingDirectory`
// (the app's own when empty). A working directory that cannot be entered fails the start.
DetachedSpawnResult spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& workingDirectory);

} // namespace runyard::ui
