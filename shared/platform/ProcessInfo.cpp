/*
 * Reads process facts from /proc and sends signals only after a start time has been matched. Pids
 * are reused, so a pid together with its start time stands for a process. statFields parses one
 * stat record, and the state, parent, start time and table functions index the fields it returns.
 * processTable, childrenIndex and processTree are used in that order to turn a scan into a list of
 * descendants.
 */
#include "shared/platform/ProcessInfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace runyard::platform {

namespace {

// The fields of /proc/<pid>/stat after the command name, which may itself hold spaces and ")".
// Field 3 (state) is fields[0]; field N is fields[N - 3].
bool statFields(pid_t pid, std::string& text, std::vector<std::string_view>& fields) {
    if (pid <= 0) return false;
    auto read = readProcessFile(pid, "stat");
    if (!read || read->empty()) return false;
    text = std::move(*read);
    // The last ")" ends the name, since no later field holds one: in "7 (a) b) S 1" the fields
    // begin at "S".
    size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    fields.clear();
    // The fields are views into text, so the caller must keep it unchanged for as long as it uses
    // them.
    std::string_view rest(text);
    rest.remove_prefix(close + 1);
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ')
            ++i;
        size_t start = i;
        while (i < rest.size() && rest[i] != ' ' && rest[i] != '\n')
            ++i;
        if (i > start) fields.push_back(rest.substr(start, i - start));
        if (i < rest.size() && rest[i] == '\n') break;
    }
    // Twenty fields reach index 19, which is field 22, the furthest one read here.
    return fields.size() >= 20;
}

long clockTicks() {
    static const long ticks = [] {
        long t = sysconf(_SC_CLK_TCK);
        // The fallback keeps the divisor in startSeconds above zero.
        return t > 0 ? t : 100L;
    }();
    return ticks;
}

} // namespace

std::optional<std::string> readProcessFile(pid_t pid, const char* name) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/%s", int(pid), name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[8192];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof buffer) break; // /proc fills every read but the last
    }
    ::close(fd);
    return text;
}

std::string programOf(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/exe", int(pid));
    char target[4096];
    const ssize_t n = ::readlink(path, target, sizeof target - 1);
    // readlink writes no terminating NUL, so the length comes from its result.
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

std::string commandLineOf(pid_t pid) {
    return readProcessFile(pid, "cmdline").value_or(std::string());
}

bool isZombie(pid_t pid) {
    std::string text;
    std::vector<std::string_view> fields;
    if (!statFields(pid, text, fields)) return false;
    return fields[0] == "Z" || fields[0] == "X";
}

bool processExists(pid_t pid) {
    if (pid <= 0) return false;
    // EPERM means that the process exists but may not be signalled by this user.
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    // A zombie still answers signal 0, hence the second test. An unreadable stat record does not
    // count as a zombie, so such a process is reported as existing.
    return !isZombie(pid);
}

// Field 22 of a stat record (start time in clock ticks since boot) in whole seconds.
static std::optional<int64_t> startSeconds(const std::vector<std::string_view>& fields) {
    // strtoull needs a NUL at the end, which a view into the record lacks.
    std::string starttime(fields[22 - 3]);
    char* end = nullptr;
    unsigned long long ticks = std::strtoull(starttime.c_str(), &end, 10);
    if (end == starttime.c_str()) return std::nullopt;
    // The remainder is dropped: 12345 ticks at 100 a second give 123. Start times to compare must
    // be rounded the same way.
    return static_cast<int64_t>(ticks / static_cast<unsigned long long>(clockTicks()));
}

std::optional<int64_t> processStartTime(pid_t pid) {
    std::string text;
    std::vector<std::string_view> fields;
    if (!statFields(pid, text, fields)) return std::nullopt;
    return startSeconds(fields);
}

std::optional<pid_t> parentOf(pid_t pid) {
    std::string text;
    std::vector<std::string_view> fields;
    if (!statFields(pid, text, fields)) return std::nullopt;
    return static_cast<pid_t>(std::strtol(std::string(fields[4 - 3]).c_str(), nullptr, 10));
}

bool isSameProcess(pid_t pid, int64_t startTime) {
    // One read of /proc/<pid>/stat tells whether the process exists, its zombie state and its start
    // time: the registry probes every row on every listing, so the probe is kept to that one file.
    if (pid <= 0) return false;
    std::string text;
    std::vector<std::string_view> fields;
    if (!statFields(pid, text, fields)) return false;
    if (fields[0] == "Z" || fields[0] == "X") return false;
    // An empty optional equals no number, so an unreadable start time gives false.
    return startSeconds(fields) == startTime;
}

std::optional<int64_t> bootTimeSeconds() {
    std::FILE* file = std::fopen("/proc/stat", "re");
    if (!file) return std::nullopt;
    std::optional<int64_t> seconds;
    char line[256];
    long long value = 0;
    // A line longer than the buffer arrives in pieces; a piece that does not begin with "btime"
    // fails the match and the loop goes on.
    while (!seconds && std::fgets(line, sizeof line, file))
        if (std::sscanf(line, "btime %lld", &value) == 1) seconds = value;
    std::fclose(file);
    return seconds;
}

std::optional<uint64_t> residentMemoryBytes(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const auto text = readProcessFile(pid, "statm");
    if (!text) return std::nullopt;
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(text->c_str(), "%llu %llu", &size, &resident) != 2) return std::nullopt;
    static const long pageSize = sysconf(_SC_PAGESIZE);
    // statm counts pages: 2500 resident pages of 4096 bytes are 10240000 bytes.
    return static_cast<uint64_t>(resident) * static_cast<uint64_t>(pageSize > 0 ? pageSize : 4096);
}

std::vector<ProcessTableEntry> processTable() {
    std::vector<ProcessTableEntry> table;
    DIR* dir = opendir("/proc");
    if (!dir) return table;
    std::string text;
    std::vector<std::string_view> fields;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Skips the names in /proc that are not pids, such as "self", where no digits are read and
        // pid is 0.
        if (pid <= 0 || *end != '\0') continue;
        // A process may end between the listing and this read; it is then left out of the table.
        if (!statFields(static_cast<pid_t>(pid), text, fields)) continue;
        pid_t parent = static_cast<pid_t>(std::strtol(std::string(fields[4 - 3]).c_str(), nullptr, 10));
        table.push_back({static_cast<pid_t>(pid), parent});
    }
    closedir(dir);
    return table;
}

std::unordered_map<pid_t, std::vector<pid_t>> childrenIndex(const std::vector<ProcessTableEntry>& table) {
    // A parent gets a key even when it has no entry of its own in the table, as with parent 0.
    std::unordered_map<pid_t, std::vector<pid_t>> children;
    for (const auto& entry : table)
        children[entry.parent].push_back(entry.pid);
    return children;
}

std::vector<pid_t> processTree(pid_t root, const std::unordered_map<pid_t, std::vector<pid_t>>& children) {
    std::vector<pid_t> tree{root};
    // The vector is both queue and result: children are appended while it is walked, level by
    // level. An index is used because push_back may move the elements and invalidate iterators.
    for (size_t i = 0; i < tree.size(); ++i) {
        auto it = children.find(tree[i]);
        if (it == children.end()) continue;
        // The table is not read in one instant, so its entries could lead back to the root, which
        // must not be listed twice.
        for (pid_t child : it->second)
            if (child != root) tree.push_back(child);
    }
    return tree;
}

bool signalVerifiedGroup(pid_t pgid, int64_t leaderStartTime, int signal) {
    // kill takes -1 as every process it may signal and 0 as the caller's own group, so these
    // values must never reach it.
    if (pgid <= 1 || pgid == getpgrp()) return false;
    // Once the leader is gone or a zombie this fails, and members still in the group get no
    // signal.
    if (!isSameProcess(pgid, leaderStartTime)) return false;
    return kill(-pgid, signal) == 0;
}

bool signalVerifiedProcess(pid_t pid, int64_t startTime, int signal) {
    if (pid <= 1 || pid == getpid()) return false;
    // A later process that took the pid in another second fails here and is left alone.
    if (!isSameProcess(pid, startTime)) return false;
    return kill(pid, signal) == 0;
}

} // namespace runyard::platform
