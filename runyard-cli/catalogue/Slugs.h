#pragma once
// Slugs: the names by which saved commands are given on the command line. They are never stored;
// every invocation derives them afresh from the names in the catalogue.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/catalogue/CommandConfig.h"

namespace runyard::cli {

struct SlugEntry {
    std::string slug;
    CommandConfig command;
};

// The base slug of a name: "Web Server" gives "web-server". May be empty.
std::string slugify(std::string_view text);

// Each command with its slug, in the tool's command order (by name, case-insensitive and locale-aware,
// stable for equal names); later commands whose base slug repeats get "-2", "-3"...
std::vector<SlugEntry> slugTable(std::vector<CommandConfig> commands);

// The same for commands known by their names alone (given in the catalogue's name order): the position
// of each name in command order, with its slug.
struct SlugPlace {
    size_t index;
    std::string slug;
};
std::vector<SlugPlace> slugPlaces(const std::vector<std::string_view>& names);

// The first entry whose slug equals `slug` exactly, or none.
const SlugEntry* findEntry(const std::vector<SlugEntry>& table, std::string_view slug);

// The command whose slug is `slug` among `commands` (as findEntry(slugTable(commands), slug) finds it),
// ordering only the commands that could carry that slug.
std::optional<CommandConfig> commandWithSlug(std::vector<CommandConfig> commands, std::string_view slug);

// The root collation order of two ASCII texts at secondary strength (case-insensitive): what the
// command order uses for ASCII names in the root and English locales, without opening ICU.
bool asciiCollatesBefore(std::string_view a, std::string_view b);

// Opens the catalogue (ending the command with status 1 when it cannot be opened), reads it and
// returns the command with this slug, or none.
std::optional<CommandConfig> findCommand(std::string_view slug);

// The same for a slug that may also name ad-hoc runs: none when there is no catalogue file yet, since
// ad-hoc runs need none. A catalogue that is there but cannot be opened or read ends the command with
// its error and status 1, as findCommand does: it is never taken for "no such saved command".
std::optional<CommandConfig> findCommandOrAdHoc(std::string_view slug);

// slugify(name), or the first of "<base>-2", "<base>-3", ... that is not taken.
std::string uniqueSlug(std::string_view name, const std::vector<std::string>& taken);

} // namespace runyard::cli
