#pragma once
// Driving the real `runyard` binary against a private HOME, data, config and runtime tree.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/TempEnvironment.h"

namespace runyard::test {

// A process started in the background with its output going to files.
class BackgroundProcess {
  public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::filesystem::path& outputFolder);
    ~BackgroundProcess(); // kills it when still running
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;
    // Waits up to `timeoutSeconds`; the exit status (128 + signal when killed), or -1 on time-out.
    int wait(double timeoutSeconds);
    std::string out() const;
    std::string err() const;

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::filesystem::path outPath_, errPath_;
};

class CliTest : public ::testing::Test {
  protected:
    CliTest();
    ~CliTest() override;

    // Runs `runyard <args>` and waits for it.
    ProcessResult cli(const std::vector<std::string>& args, const std::string& input = {},
                      const std::map<std::string, std::string>& extra = {}, double timeout = 60);
    // Starts `runyard <args>` in the background.
    std::unique_ptr<BackgroundProcess> cliInBackground(const std::vector<std::string>& args);

    // Creates a saved command through `runyard new`.
    void newCommand(const std::vector<std::string>& args);

    // `logs <slug> --json --all` parsed.
    nlohmann::json logLines(const std::string& slug, const std::vector<std::string>& extra = {});
    // `status --json` parsed (every live run).
    nlohmann::json statusAll();

    // Polls `condition` every 0.1 s for up to `seconds`.
    static bool eventually(const std::function<bool()>& condition, double seconds = 30);

    // A TCP port on 127.0.0.1 that was free a moment ago.
    static int freePort();

    // Processes whose command line contains `marker`.
    static std::vector<pid_t> processesWithMarker(const std::string& marker);
    // `prefix` followed by this test process's id: sleep lengths no other test process uses, since
    // another checkout's suite may run the same test at the same time.
    static std::string ownDigits(const std::string& prefix);
    // The `sleep` processes whose length begins with `digits`: the command's own, not the tool or a
    // shell whose arguments name them.
    static std::vector<pid_t> sleepsMarked(const std::string& digits);

    std::filesystem::path work() const { return env.root() / "work"; }

    TempEnvironment env;
};

} // namespace runyard::test
