#pragma once
// Test isolation: a private temporary tree with HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR
// pointing into it; RUNYARD_* variables are cleared. Everything is restored and removed on destruction.
#include <spawn.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace runyard::test {

class TempEnvironment {
  public:
    TempEnvironment();
    ~TempEnvironment();
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path dataHome() const { return root_ / "data"; }
    std::filesystem::path configHome() const { return root_ / "config"; }
    std::filesystem::path runtimeHome() const { return root_ / "run"; }

    // Sets (or, with nullopt, unsets) a variable for the rest of the test; restored afterwards.
    void set(const std::string& name, const std::optional<std::string>& value);

  private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// Writes `text` to a file (creating parents) and returns its path.
std::filesystem::path writeFile(const std::filesystem::path& path, const std::string& text);
std::string readFile(const std::filesystem::path& path);
// Writes a shell script ("#!/bin/sh" then `body`) that only its owner may read, write and run.
std::filesystem::path writeExecutable(const std::filesystem::path& path, const std::string& body);

struct ProcessResult {
    int exitCode = -1; // exit status, or 128 + signal when killed by a signal
    std::string out;
    std::string err;
    bool timedOut = false;
};

// Spawn attributes of a program a shell starts in the foreground: a process group of its own, every
// signal as the system sets it and none blocked, whatever the suite was started with (a shell's
// background job starts with SIGINT ignored, and a program keeps what it inherits).
void setForegroundJob(posix_spawnattr_t& attributes);
// The same for a child made with fork(), in the child before it execs: every signal as the system
// sets it, none blocked. Only async-signal-safe calls.
void restoreDefaultSignals();

// The current environment with `name` set to `value` (left out when `value` is empty), built before a
// fork() so that the child only has to exec it: after a fork in a process with threads only
// async-signal-safe calls are sound, and setenv() may wait for ever on a lock another thread held.
class ChildEnvironment {
  public:
    ChildEnvironment(const std::string& name, const std::string& value);
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;
    char* const* get() const { return pointers_.data(); }

  private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// Runs a program with the current environment plus `extraEnvironment`, feeding `input` on standard
// input, and waits up to `timeoutSeconds` (then kills it). It starts as a foreground job.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input = {},
                         const std::map<std::string, std::string>& extraEnvironment = {},
                         double timeoutSeconds = 60);

} // namespace runyard::test
