#pragma once
// Proof that processes belong to one run. Start times cannot tell a run from a later session that got
// its ids (a session whose leader died keeps its id while members live; ids are reused afterwards, also
// across a reboot), so every run carries a secret of its own:
//
// - The run token: a random 128-bit value, set as RUNYARD_RUN_TOKEN in the environment of the run's
//   login shell at spawn and stored in the run's registry row. /proc/<pid>/environ keeps the
//   environment a program was started with, so the token survives exec, and every process the command
//   starts inherits it. A later session reusing the id was not started by this run and cannot hold it.
//   A session is the run's own while one of its live processes holds the token: the kernel does not hand
//   out a session's id again while any process of that session lives, so all its processes are the run's,
//   also those that cleared their environment.
// - The manager marker: the tool's supervisor of a run holds a memory file named after the same token,
//   open for as long as it lives (close-on-exec, so the command never has it). /proc/<pid>/fd shows it.
//
// Both are read from /proc, which shows another process's environment and descriptors only to its own
// user: runs of another user are never provable and never signalled.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace runyard::platform {

inline constexpr const char* runTokenVariable = "RUNYARD_RUN_TOKEN";

// A fresh token: 32 lower-case hexadecimal digits from the kernel's random source.
std::string newRunToken();

// Sets the token in a child's environment, over any value inherited from ours.
void setRunToken(std::map<std::string, std::string>& environment, const std::string& token);
void setRunToken(std::vector<std::string>& environment, const std::string& token);

// The process was started with RUNYARD_RUN_TOKEN=<token> in its environment. False for an empty token.
bool carriesRunToken(pid_t pid, std::string_view token);

// Session `sid` is the run's own: its leader is the registered one (start-time test) or has gone, and
// one live process of the session (the leader included) carries the token. False for an empty token, a
// session id <= 1, and a leader id that now belongs to another process.
bool sessionBelongsToRun(pid_t sid, int64_t leaderStartTime, std::string_view token);

// The process passes the start-time test and holds the run's manager marker.
bool isRunManager(pid_t pid, int64_t startTime, std::string_view token);

// The name of the manager marker's memory file for `token`.
std::string runManagerMarkerName(std::string_view token);

// This process's marker as the manager of the run with `token`; held until the process ends. Returns
// false when no memory file could be made (the process then proves nothing and is never signalled).
bool holdRunManagerMarker(const std::string& token);

// The same marker, held for as long as this object lives (the app holds one for each run while the
// run's row stands, so that a row it no longer keeps proves nothing).
class RunManagerMarker {
  public:
    explicit RunManagerMarker(const std::string& token);
    RunManagerMarker(RunManagerMarker&& other) noexcept;
    RunManagerMarker& operator=(RunManagerMarker&& other) noexcept;
    RunManagerMarker(const RunManagerMarker&) = delete;
    RunManagerMarker& operator=(const RunManagerMarker&) = delete;
    ~RunManagerMarker();

    // False when no memory file could be made.
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

} // namespace runyard::platform
