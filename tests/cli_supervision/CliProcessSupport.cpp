/*
 * Runs the command-line tool for tests and inspects the processes it leaves behind. CliTest::cli
 * waits for the tool to end and returns its result, while cliInBackground returns a
 * BackgroundProcess that can be signalled, waited for and read through its output files. Both
 * start the same binary with an argument list, not through a shell. Tests wait for effects with
 * eventually, and find surviving processes by a marker in their command lines, read from /proc.
 * The destructors clean up: a background process is killed, and the tool is told to stop
 * everything.
 */
#include "tests/cli_supervision/CliProcessSupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace runyard::test {

namespace fs = std::filesystem;

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const fs::path& outputFolder) {
    static int counter = 0;
    // Gives every instance in this test program its own pair of files: bg1.out and bg1.err, then
    // bg2.out and so on.
    ++counter;
    outPath_ = outputFolder / ("bg" + std::to_string(counter) + ".out");
    errPath_ = outputFolder / ("bg" + std::to_string(counter) + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Like a program started from a shell: a signal to it is a signal to it alone.
    setForegroundJob(attributes);
    std::vector<char*> args;
    // posix_spawn wants mutable char pointers, so args points into this copy, which must stay
    // unchanged until the call returns.
    std::vector<std::string> copy = argv;
    for (auto& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    // The path is used as given, without a search of PATH. On failure pid_ is -1, which turns
    // signal and the destructor into no-ops.
    if (posix_spawn(&pid_, copy[0].c_str(), &actions, &attributes, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
}

BackgroundProcess::~BackgroundProcess() {
    // Once reaped, the process ID may belong to another process, so it must not be signalled
    // again.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void BackgroundProcess::signal(int number) const {
    if (pid_ > 0 && !reaped_) kill(pid_, number);
}

// Returns the exit code, or 128 plus the signal number: SIGTERM, 15, gives 143. At the deadline it
// returns -1 and leaves the process running, so a later call can wait again. The check comes
// before the deadline test, so even a timeout of 0 looks once.
int BackgroundProcess::wait(double timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (true) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string BackgroundProcess::out() const {
    return readFile(outPath_);
}
std::string BackgroundProcess::err() const {
    return readFile(errPath_);
}

CliTest::CliTest() {
    // A plain POSIX shell without the user's start-up files keeps the tests independent of the machine.
    env.set("SHELL", "/bin/sh");
    fs::create_directories(work());
}

CliTest::~CliTest() {
    // Nothing a test started may outlive it.
    cli({"stop", "--all", "--force"}, {}, {}, 60);
}

ProcessResult CliTest::cli(const std::vector<std::string>& args, const std::string& input,
                           const std::map<std::string, std::string>& extra, double timeout) {
    std::vector<std::string> argv{RUNYARD_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, input, extra, timeout);
}

// The caller owns the process: dropping the pointer kills it if it has not been reaped.
std::unique_ptr<BackgroundProcess> CliTest::cliInBackground(const std::vector<std::string>& args) {
    std::vector<std::string> argv{RUNYARD_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<BackgroundProcess>(argv, env.root());
}

void CliTest::newCommand(const std::vector<std::string>& args) {
    std::vector<std::string> all{"new"};
    all.insert(all.end(), args.begin(), args.end());
    // Commands go to the work folder unless the test names a directory itself.
    if (std::find(args.begin(), args.end(), "--dir") == args.end())
        all.insert(all.end(), {"--dir", work().string()});
    auto result = cli(all);
    // ASSERT_EQ leaves only this method, so the calling test goes on after a failure.
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
}

nlohmann::json CliTest::logLines(const std::string& slug, const std::vector<std::string>& extra) {
    std::vector<std::string> args{"logs", slug, "--json", "--all"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto result = cli(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The last argument turns exceptions off; output that is not JSON becomes an empty array,
    // which callers can still loop over.
    auto parsed = nlohmann::json::parse(result.out, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json::array() : parsed;
}

nlohmann::json CliTest::statusAll() {
    auto result = cli({"status", "--json"});
    auto parsed = nlohmann::json::parse(result.out, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json::array() : parsed;
}

bool CliTest::eventually(const std::function<bool()>& condition, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        // Tested before the clock, so the condition runs at least once and once more after the
        // final pause.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Binding to port 0 lets the kernel choose. The socket is closed before returning so that the
// program under test can bind the port itself.
int CliTest::freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

namespace {

// The whole of a /proc file; empty when the process is gone (reading it then fails with ESRCH).
std::string procFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    // Reads until the end because /proc files report a size of zero.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return text;
}

} // namespace

std::vector<pid_t> CliTest::processesWithMarker(const std::string& marker) {
    std::vector<pid_t> found;
    DIR* dir = opendir("/proc");
    if (!dir) return found;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not process IDs, such as "self".
        if (pid <= 0 || *end) continue;
        // A process may end between listing and reading: its files then read as empty.
        const std::string statText = procFile(std::string("/proc/") + entry->d_name + "/stat");
        // The state follows the name in parentheses, and the name may itself contain ")". In "12
        // (a) b) Z 1" the last ")" is the right one, and Z stands two places after it. Zombies
        // have already ended and do not count.
        auto close = statText.rfind(')');
        if (close != std::string::npos && close + 2 < statText.size() && statText[close + 2] == 'Z') continue;
        std::string text = procFile(std::string("/proc/") + entry->d_name + "/cmdline");
        // Arguments are separated by NUL; as spaces, a marker such as "sleep 5" can match across
        // two of them.
        for (char& c : text)
            if (c == '\0') c = ' ';
        if (text.find(marker) != std::string::npos) found.push_back(static_cast<pid_t>(pid));
    }
    closedir(dir);
    return found;
}

// The process ID keeps test programs running side by side from finding each other's sleeps.
std::string CliTest::ownDigits(const std::string& prefix) {
    return prefix + std::to_string(getpid());
}

std::vector<pid_t> CliTest::sleepsMarked(const std::string& digits) {
    // A whole sleep ("sleep 3477…") or a loop's short one ("sleep 0.3477…").
    const std::string whole = std::string("sleep") + '\0' + digits;
    // The NUL is added as a char, since a literal "sleep\0" would end before it.
    const std::string fraction = std::string("sleep") + '\0' + "0." + digits;
    std::vector<pid_t> found;
    for (pid_t pid : processesWithMarker(digits)) {
        const std::string commandLine = procFile("/proc/" + std::to_string(pid) + "/cmdline");
        // The marker also matches a shell whose script mentions the sleep. Requiring the command
        // line to begin with "sleep" leaves that shell out, and a process that has ended since
        // reads as empty and matches neither form.
        if (commandLine.rfind(whole, 0) == 0 || commandLine.rfind(fraction, 0) == 0) found.push_back(pid);
    }
    return found;
}

} // namespace runyard::test
