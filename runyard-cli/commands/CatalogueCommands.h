#pragma once

namespace CLI {
class App;
}

namespace runyard::cli {

// The tool's catalogue commands. Each adds its subcommand to the root.
void addListCommand(CLI::App& root);
void addNewCommand(CLI::App& root);
void addEditCommand(CLI::App& root);
void addDeleteCommand(CLI::App& root);
void addOpenCommand(CLI::App& root);
void addDetailsCommand(CLI::App& root);

} // namespace runyard::cli
