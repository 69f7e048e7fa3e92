#pragma once
// Drives the real `runyard` tool against a private catalogue and runtime directory.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shared/catalogue/CommandConfig.h"
#include "shared/runtime/RuntimeRegistry.h"
#include "tests/support/TempEnvironment.h"

namespace runyard::test {

std::string cliPath();

class CatalogueCliTest : public ::testing::Test {
  protected:
    CatalogueCliTest();
    ~CatalogueCliTest() override;

    // Runs `runyard <args>` with `input` on standard input.
    ProcessResult cli(const std::vector<std::string>& args, const std::string& input = {},
                      const std::map<std::string, std::string>& extraEnvironment = {});
    // Creates a saved command through the tool and fails the test when that does not succeed.
    void create(const std::string& name, const std::string& command, std::vector<std::string> extra = {});
    // The parsed output of `details <slug> --json`.
    nlohmann::json details(const std::string& slug);
    // Every stored command, read straight from the catalogue file.
    std::vector<CommandConfig> stored();
    CommandConfig storedNamed(const std::string& name);

    // A registry row for a live child process of this test (its own session), for `command`.
    RuntimeInstance registerRun(const CommandConfig& command, const std::string& shellCommand,
                                int32_t pgid = 0);
    RuntimeRegistry& registry();

    TempEnvironment env;
    std::filesystem::path storage;
    std::filesystem::path runtime;

  private:
    std::shared_ptr<RuntimeRegistry> registry_;
    std::vector<pid_t> children_;
};

// Runs the tool with standard output on a pseudo-terminal; returns what the terminal and standard
// error received.
ProcessResult runOnTerminal(const std::vector<std::string>& args);

} // namespace runyard::test
