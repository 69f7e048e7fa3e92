#pragma once

namespace CLI {
class App;
}

namespace runyard::cli {

// The tool's running, supervising and querying commands. Each adds its subcommand to the root.
void addRunCommand(CLI::App& root);
void addStartCommand(CLI::App& root);
void addStatusCommand(CLI::App& root);
void addWaitCommand(CLI::App& root);
void addLogsCommand(CLI::App& root);
void addStopCommand(CLI::App& root);

} // namespace runyard::cli
