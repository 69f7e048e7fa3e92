#include "Runyard/services/DetachedSpawn.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "shared/platform/SpawnSetup.h"

extern char** environ;

namespace runyard::ui {

namespace {

// Waits for the program's end on a thread of its own, so that it does not stay a zombie. The thread
// only blocks in waitpid; it lives as long as the program (or until the app quits).
void reapWhenDone(pid_t pid) {
    try {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the program runs all the same, and stays a zombie once it ends.
    }
}

} // namespace

DetachedSpawnResult spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& workingDirectory) {
    DetachedSpawnResult result;
    if (program.empty()) {
        result.error = ENOENT;
        return result;
    }
    platform::SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Whatever the app holds open (database files, pipes of its own processes, sockets) stays with the app.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, workingDirectory.c_str());

    setup.startNewSession();

    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // posix_spawnp looks the name up on PATH when it has no "/", and reports a program that cannot be
    // executed (or a folder that cannot be entered) as its result.
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (failed != 0) {
        result.error = failed;
        return result;
    }
    result.pid = pid;
    reapWhenDone(pid);
    return result;
}

} // namespace runyard::ui
