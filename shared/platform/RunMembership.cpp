#include "shared/platform/RunMembership.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "shared/platform/ProcessInfo.h"
#include "shared/platform/RunSession.h"

namespace runyard::platform {

namespace {

// How long a process may take to replace its program before its environment is taken as it reads.
constexpr auto execWindow = std::chrono::milliseconds(250);

std::string environmentOf(pid_t pid) {
    // While a process replaces its program (exec), /proc shows neither its arguments nor its
    // environment until the new program's are in place: a command that runs `exec` must not seem, for
    // that moment, not to be the run's. A process started with an empty environment shows its
    // arguments before and after; a kernel thread has no program.
    const auto deadline = std::chrono::steady_clock::now() + execWindow;
    while (true) {
        const bool argumentsBefore = !commandLineOf(pid).empty();
        std::optional<std::string> environment = readProcessFile(pid, "environ");
        if (!environment) return {};
        if (!environment->empty()) return *environment;
        if (argumentsBefore && !commandLineOf(pid).empty()) return {};
        if (programOf(pid).empty() || !processExists(pid) || std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

std::string tokenEntry(std::string_view token) {
    return std::string(runTokenVariable) + "=" + std::string(token);
}

} // namespace

std::string newRunToken() {
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        filled += size_t(n);
    }
    if (filled < sizeof bytes) return {}; // no token: the run proves nothing and is never signalled
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += digits[byte >> 4];
        token += digits[byte & 0xF];
    }
    return token;
}

void setRunToken(std::map<std::string, std::string>& environment, const std::string& token) {
    environment[runTokenVariable] = token;
}

void setRunToken(std::vector<std::string>& environment, const std::string& token) {
    const std::string prefix = std::string(runTokenVariable) + "=";
    std::erase_if(environment, [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
    environment.push_back(prefix + token);
}

std::string runManagerMarkerName(std::string_view token) {
    return "runyard-run-" + std::string(token);
}

bool carriesRunToken(pid_t pid, std::string_view token) {
    if (token.empty() || pid <= 0) return false;
    const std::string environment = environmentOf(pid);
    const std::string wanted = tokenEntry(token);
    // Entries are NUL-separated; the match must be a whole entry.
    size_t at = 0;
    while (at < environment.size()) {
        size_t end = environment.find('\0', at);
        if (end == std::string::npos) end = environment.size();
        if (std::string_view(environment).substr(at, end - at) == wanted) return true;
        at = end + 1;
    }
    return false;
}

bool sessionBelongsToRun(pid_t sid, int64_t leaderStartTime, std::string_view token) {
    if (token.empty() || sid <= 1) return false;
    // A live process with the leader's id that started at another time is someone else's.
    if (processExists(sid) && !isSameProcess(sid, leaderStartTime)) return false;
    // The leader itself, when it is there and carries the token, proves it without a look at every process.
    if (carriesRunToken(sid, token) && isSameProcess(sid, leaderStartTime)) return true;
    for (pid_t member : sessionMembers(sid, 0))
        if (carriesRunToken(member, token)) return true;
    return false;
}

bool isRunManager(pid_t pid, int64_t startTime, std::string_view token) {
    if (token.empty() || pid <= 1 || !isSameProcess(pid, startTime)) return false;
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/fd", int(pid));
    DIR* dir = ::opendir(path);
    if (!dir) return false;
    const std::string wanted = "/memfd:" + runManagerMarkerName(token) + " (deleted)";
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char target[256];
        const std::string link = std::string(path) + "/" + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        if (std::string_view(target, size_t(n)) == wanted) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    // Still the same process: the descriptors read were its own, not those of a later one with its id.
    return found && isSameProcess(pid, startTime);
}

RunManagerMarker::RunManagerMarker(const std::string& token)
    : fd_(token.empty() ? -1 : ::memfd_create(runManagerMarkerName(token).c_str(), MFD_CLOEXEC)) {}

RunManagerMarker::RunManagerMarker(RunManagerMarker&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RunManagerMarker& RunManagerMarker::operator=(RunManagerMarker&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

RunManagerMarker::~RunManagerMarker() {
    if (fd_ >= 0) ::close(fd_);
}

bool holdRunManagerMarker(const std::string& token) {
    if (token.empty()) return false;
    // Never closed: it marks this process for as long as it lives.
    return ::memfd_create(runManagerMarkerName(token).c_str(), MFD_CLOEXEC) >= 0;
}

} // namespace runyard::platform
