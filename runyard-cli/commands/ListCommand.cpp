/*
 * Prints the saved commands as a table of slug, name and shortened command line. runList fetches
 * names and command lines, derives the slugs, and converts each row for display before it measures
 * the columns, because the widths must fit the text as printed. The table is built in one string
 * and printed once.
 */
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

// One printed row: the slug, name and command line as shown; each stays on the row's line.
struct ListedRow {
    std::string slug;
    std::string name;
    std::string command;
};

void runList() {
    // Only the two printed columns are read: the slugs come from the names alone.
    auto manager = openDatabase();
    std::vector<NameAndCommand> commands = manager->fetchNamesAndCommands();
    if (commands.empty()) {
        printLine("No saved commands. Use 'runyard new' to create one.");
        return;
    }
    // The views borrow from commands, which must not change while names is in use.
    std::vector<std::string_view> names;
    names.reserve(commands.size());
    for (const NameAndCommand& command : commands)
        names.push_back(command.name);
    std::vector<ListedRow> rows;
    rows.reserve(commands.size());
    for (SlugPlace& place : slugPlaces(names)) {
        // index leads from the slug back to its command, so the rows follow the order of
        // slugPlaces.
        const NameAndCommand& command = commands[place.index];
        rows.push_back(ListedRow{shown(place.slug), tableCell(command.name), tableCell(command.command)});
    }
    // Both widths start at 4, the length of the headings SLUG and NAME. textBytes only sizes the
    // reserve below, allowing four bytes, the longest UTF-8 sequence, for each column of the
    // command.
    size_t slugWidth = 4, nameWidth = 4, textBytes = 0;
    for (const ListedRow& row : rows) {
        slugWidth = std::max(slugWidth, characterCount(row.slug));
        nameWidth = std::max(nameWidth, characterCount(row.name));
        textBytes += row.slug.size() + row.name.size() + std::min(row.command.size(), 4 * commandColumnWidth);
    }

    std::string out = "\n";
    out.reserve(textBytes + rows.size() * (slugWidth + nameWidth + 16) + 1024);
    out += bold(padRight("SLUG", slugWidth + 2) + padRight("NAME", nameWidth + 4) + "COMMAND") + "\n";
    // The 6 is the padding of 2 and 4 columns: widths of 8 and 10 give a rule of 64.
    out += repeated("\u2500", slugWidth + nameWidth + 6 + commandColumnWidth) + "\n";
    for (const ListedRow& row : rows) {
        const std::string& command = row.command;
        std::string text = command;
        // The cheap byte count goes first, as a text has no more characters than bytes. A command
        // of 50 characters keeps 37 and gains "...", which makes 40.
        if (command.size() > commandColumnWidth && characterCount(command) > commandColumnWidth)
            text = firstCharacters(command, commandColumnWidth - 3) + "...";
        out += padRight(row.slug, slugWidth + 2) + padRight(row.name, nameWidth + 4) + dim(text) + "\n";
    }
    printLine(out);
}

} // namespace

void addListCommand(CLI::App& root) {
    CLI::App* command = root.add_subcommand("list", "List all saved commands");
    command->callback(runList);
}

} // namespace runyard::cli
