#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include <CLI/CLI.hpp>

#include "runyard-cli/commands/CatalogueCommands.h"
#include "runyard-cli/console/CommandSupport.h"
#include "shared/platform/ExecutablePath.h"
#include "shared/platform/SpawnSetup.h"
#include "shared/platform/Which.h"

extern char** environ;

namespace runyard::cli {
namespace {

// The app's executable: next to the tool's real path, else on PATH.
std::optional<std::filesystem::path> appExecutable() {
    std::error_code error;
    std::filesystem::path beside = platform::currentExecutablePath().parent_path() / "Runyard";
    if (std::filesystem::is_regular_file(beside, error) && access(beside.c_str(), X_OK) == 0) return beside;
    if (auto found = platform::which("Runyard")) return *found;
    return std::nullopt;
}

// Starts the app in a new session with the null device on all three streams, without waiting for it.
// A second app hands over to the running one.
bool launchApp(const std::filesystem::path& executable) {
    platform::SpawnSetup spawn;
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&spawn.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    spawn.startNewSession();
    std::string path = executable.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, path.c_str(), &spawn.actions, &spawn.attributes, argv, environ) == 0;
}

void runOpen() {
    printLine("Opening Runyard...");
    std::optional<std::filesystem::path> executable = appExecutable();
    if (!executable || !launchApp(*executable)) {
        printLine(styledError("Runyard.app is not installed."));
        exitWith(exitcode::failure);
    }
}

} // namespace

void addOpenCommand(CLI::App& root) {
    CLI::App* command = root.add_subcommand("open", "Open the GUI app");
    command->callback(runOpen);
}

} // namespace runyard::cli
