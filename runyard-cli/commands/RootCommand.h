#pragma once
// The root command `runyard`: its subcommands, version text, and the entry that turns every outcome
// into the process's exit status.
#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace runyard::cli {

inline constexpr const char* rootAbstract =
    "Runyard CLI - Run, start, inspect, read the output of, and stop saved commands from your terminal";

// "Runyard <version>" for a versioned build, "Runyard (development)" otherwise.
std::string versionString();

// The whole command tree, every subcommand registered in help order.
std::unique_ptr<CLI::App> makeRootCommand();

// Parses `argv`, runs the selected subcommand and returns the process's exit status.
int runTool(int argc, char** argv);

} // namespace runyard::cli
