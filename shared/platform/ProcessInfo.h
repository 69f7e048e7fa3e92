#pragma once
// Process information from /proc: existence, start time, memory, the process table, and the guarded
// group signal that every part of Runyard uses.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace runyard::platform {

// The whole of /proc/<pid>/<name>; none when it cannot be opened (no such process, another user's).
std::optional<std::string> readProcessFile(pid_t pid, const char* name);

// The program the process runs (/proc/<pid>/exe); empty when unreadable (a kernel thread has none).
std::string programOf(pid_t pid);

// Its arguments, each ended by a NUL (/proc/<pid>/cmdline); empty when unreadable.
std::string commandLineOf(pid_t pid);

// kill(pid, 0) succeeds or fails with EPERM, and the process is not a zombie (state Z or X).
bool processExists(pid_t pid);

// True when /proc/<pid>/stat says Z or X.
bool isZombie(pid_t pid);

// Start time in whole seconds since boot (/proc/<pid>/stat field 22 / clock ticks); none when unknown.
std::optional<int64_t> processStartTime(pid_t pid);

// Its parent's pid (/proc/<pid>/stat field 4); none when unreadable.
std::optional<pid_t> parentOf(pid_t pid);

// The registered process is still the one we saw: it exists and its start time equals `startTime`.
bool isSameProcess(pid_t pid, int64_t startTime);

// The wall-clock time of the machine's boot in seconds since the epoch (`btime` in /proc/stat); none
// when unreadable.
std::optional<int64_t> bootTimeSeconds();

// Resident memory in bytes (/proc/<pid>/statm field 2 × page size); none when unreadable.
std::optional<uint64_t> residentMemoryBytes(pid_t pid);

struct ProcessTableEntry {
    pid_t pid = 0;
    pid_t parent = 0;
};

// One scan of /proc: every process with its parent.
std::vector<ProcessTableEntry> processTable();

// Parent → children index of a table.
std::unordered_map<pid_t, std::vector<pid_t>> childrenIndex(const std::vector<ProcessTableEntry>& table);

// The root and all its descendants (root first), from a children index.
std::vector<pid_t> processTree(pid_t root, const std::unordered_map<pid_t, std::vector<pid_t>>& children);

// Sends `signal` to process group `pgid` only when it is safe: pgid > 1, not our own group, and the
// group's leader (pid == pgid) passes the start-time test against `leaderStartTime`.
// Returns true when the signal was sent.
bool signalVerifiedGroup(pid_t pgid, int64_t leaderStartTime, int signal);

// Sends `signal` to one process only when it passes the start-time test. Returns true when sent.
bool signalVerifiedProcess(pid_t pid, int64_t startTime, int signal);

} // namespace runyard::platform
