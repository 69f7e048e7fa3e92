#include <algorithm>

#include <CLI/CLI.hpp>

#include "runyard-cli/catalogue/CatalogueAccess.h"
#include "runyard-cli/commands/CatalogueCommands.h"
#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/catalogue/Slugs.h"
#include "runyard-cli/console/TerminalText.h"
#include "runyard-cli/console/TextUtilities.h"

namespace runyard::cli {
namespace {

constexpr size_t commandColumnWidth = 40;

void runList() {
    auto manager = openDatabase();
    std::vector<CommandConfig> commands = manager->fetchCommands();
    if (commands.empty()) {
        printLine("No saved commands. Use 'runyard new' to create one.");
        return;
    }
    std::vector<SlugEntry> table = slugTable(std::move(commands));
    for (SlugEntry& entry : table) {
        entry.slug = shown(entry.slug);
        entry.command.name = shown(entry.command.name);
        entry.command.command = shown(entry.command.command);
    }
    size_t slugWidth = 4, nameWidth = 4;
    for (const SlugEntry& entry : table) {
        slugWidth = std::max(slugWidth, characterCount(entry.slug));
        nameWidth = std::max(nameWidth, characterCount(entry.command.name));
    }

    std::string out = "\n";
    out += bold(padRight("SLUG", slugWidth + 2) + padRight("NAME", nameWidth + 4) + "COMMAND") + "\n";
    out += repeated("\u2500", slugWidth + nameWidth + 6 + commandColumnWidth) + "\n";
    for (const SlugEntry& entry : table) {
        const std::string& command = entry.command.command;
        std::string text = command;
        if (command.size() > commandColumnWidth && characterCount(command) > commandColumnWidth)
            text = firstCharacters(command, commandColumnWidth - 3) + "...";
        out += padRight(entry.slug, slugWidth + 2) + padRight(entry.command.name, nameWidth + 4) + dim(text) +
               "\n";
    }
    printLine(out);
}

} // namespace

void addListCommand(CLI::App& root) {
    CLI::App* command = root.add_subcommand("list", "List all saved commands");
    command->callback(runList);
}

} // namespace runyard::cli
