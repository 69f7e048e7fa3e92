#pragma once
// The option group shared by `new` and `edit`: one option per editable field of a saved command,
// plus --json, with the validators that turn raw values into stored ones.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace runyard::cli {

struct CommandMutationOptions {
    std::optional<std::string> name;
    std::optional<std::string> command;
    std::optional<std::string> dir;
    std::optional<std::string> preCommand;
    std::vector<std::string> env;
    std::optional<bool> autoRestart;
    std::optional<int64_t> restartDelay;
    std::optional<std::string> icon;
    bool json = false;

    // Declares the nine options on `subcommand` (help order: name, command, dir, pre-command, env,
    // auto-restart, restart-delay, icon, json). The values land in this object, which must outlive parsing.
    void addTo(CLI::App& subcommand);

    // Whether any field option was given; with none, the value of --json.
    bool hasAnyField() const;

    // Each returns none when its option was not given and throws ValidationError on a bad value.
    std::optional<std::string> validatedName() const;
    std::optional<std::string> validatedCommand() const;
    std::optional<std::string> validatedDir() const;
    std::optional<std::string> validatedIcon() const;
    std::map<std::string, std::string> parsedEnv() const;
};

// A --name value trimmed of blanks; throws ValidationError when it is empty or forms no slug.
std::string validatedNameOption(const std::string& name);

// The 68 command-type identifiers a saved command's icon may name, in their stored order.
const std::vector<std::string>& knownCommandTypes();
bool isKnownCommandType(std::string_view identifier);
// The identifiers sorted by character code and joined with ", ".
std::string validCommandTypesText();

// The "pre-command" option value as stored: quotes straightened, trimmed of whitespace and newlines;
// none when the result is empty.
std::optional<std::string> normalizedPreCommand(const std::string& value);

} // namespace runyard::cli
