// Time from the signal to the end of the whole run (no member of its session left), for each login
// shell, command shape and signal, started as both programs start a run: `<shell> -l -i -c <text>` leading a
// new session with a terminal of its own as controlling terminal, standard streams elsewhere.
// Usage: shell_signals_bench [rounds]   (prints the median and the worst per case, in milliseconds)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunSession.h"

extern char** environ;

namespace {

using namespace runyard;
using Clock = std::chrono::steady_clock;

struct Run {
    pid_t pid = 0;
    int64_t start = 0;
    std::optional<platform::ControllingTerminal> terminal;
};

Run launch(const std::string& shell, const std::string& text) {
    Run run;
    run.terminal = platform::ControllingTerminal::open();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (run.terminal) {
        posix_spawn_file_actions_addopen(&actions, 3, run.terminal->path(), O_RDWR, 0);
        posix_spawn_file_actions_addclose(&actions, 3);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<std::string> argv{shell, "-l", "-i", "-c", text};
    std::vector<char*> pointers;
    for (auto& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn(&run.pid, shell.c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    run.start = platform::processStartTime(run.pid).value_or(0);
    return run;
}

// The command runs: a sleep of the session is there.
bool underWay(const Run& run) {
    for (int i = 0; i < 3000; ++i) {
        for (pid_t member : platform::sessionMembers(run.pid, run.start)) {
            char path[64];
            std::snprintf(path, sizeof path, "/proc/%d/comm", member);
            if (FILE* file = std::fopen(path, "r")) {
                char name[32] = {};
                std::fgets(name, sizeof name, file);
                std::fclose(file);
                if (std::string(name) == "sleep\n") return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Milliseconds from the signal until nothing of the run is left (the frozen shell released as the
// supervisors do, every 20 ms); -1 when it took more than 10 s.
double timeToEnd(Run& run, int signal) {
    const auto sent = Clock::now();
    platform::signalRun(run.pid, run.start, signal);
    while (Clock::now() - sent < std::chrono::seconds(10)) {
        platform::releaseFrozenLeader(run.pid, run.start);
        int status = 0;
        waitpid(run.pid, &status, WNOHANG);
        if (!platform::runIsAlive(run.pid, run.start))
            return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    platform::signalRun(run.pid, run.start, SIGKILL);
    waitpid(run.pid, nullptr, 0);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const char* shells[] = {"/bin/bash", "/bin/sh", "/usr/bin/zsh", "/usr/bin/fish"};
    struct Shape {
        const char* name;
        const char* posix;
        const char* fish;
    } shapes[] = {
        {"simple", "exec sleep 100", nullptr},
        {"list", "sleep 100; echo after", nullptr},
        {"loop", "while true; do sleep 1; done", "while true; sleep 1; end"},
        {"pipeline", "sleep 100 | cat", nullptr},
        {"background", "sleep 100 & sleep 101; wait", nullptr},
    };
    std::printf("%-14s %-11s %-7s %9s %9s\n", "shell", "shape", "signal", "median", "worst");
    for (const char* shell : shells) {
        if (access(shell, X_OK) != 0) continue;
        const bool fish = std::string(shell).ends_with("fish");
        for (const Shape& shape : shapes) {
            for (int signal : {SIGINT, SIGTERM}) {
                std::vector<double> times;
                for (int round = 0; round < rounds; ++round) {
                    Run run = launch(shell, fish && shape.fish ? shape.fish : shape.posix);
                    if (!underWay(run)) {
                        platform::signalRun(run.pid, run.start, SIGKILL);
                        waitpid(run.pid, nullptr, 0);
                        continue;
                    }
                    times.push_back(timeToEnd(run, signal));
                    waitpid(run.pid, nullptr, 0);
                }
                std::sort(times.begin(), times.end());
                const bool anyLost = !times.empty() && times.front() < 0;
                std::printf("%-14s %-11s %-7s %9.1f %9.1f%s\n", shell, shape.name,
                            signal == SIGINT ? "SIGINT" : "SIGTERM", times.empty() ? -1.0 : times[times.size() / 2],
                            times.empty() ? -1.0 : times.back(), anyLost ? "  (some did not end in 10 s)" : "");
            }
        }
    }
}
