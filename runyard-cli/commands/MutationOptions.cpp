/*
 * Collects the raw option values of a saved command while the command line is parsed, and turns
 * them into checked values afterwards. addTo binds each option to a member; an optional left unset
 * means the option was not given, which keeps absent apart from empty. The validators run when a
 * caller asks for them, after the parse, and report a bad value by throwing ValidationError.
 */
#include "runyard-cli/commands/MutationOptions.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include <CLI/CLI.hpp>

#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/catalogue/Slugs.h"
#include "runyard-cli/console/TextUtilities.h"
#include "shared/platform/Paths.h"

namespace runyard::cli {

const std::vector<std::string>& knownCommandTypes() {
    static const std::vector<std::string> types = {
        "python", "node",         "ruby",     "go",      "rust",     "java",      "php",       "perl",
        "lua",    "dotnet",       "swift",    "kotlin",  "xcode",    "bun",       "deno",      "npm",
        "yarn",   "pnpm",         "pip",      "cargo",   "maven",    "gradle",    "composer",  "bundler",
        "poetry", "pdm",          "uv",       "docker",  "podman",   "kubectl",   "terraform", "ansible",
        "aws",    "digitalocean", "gcloud",   "azure",   "nginx",    "hugo",      "jekyll",    "gatsby",
        "next",   "vite",         "webpack",  "uvicorn", "gunicorn", "hypercorn", "granian",   "flask",
        "django", "fastapi",      "postgres", "mysql",   "redis",    "valkey",    "mongodb",   "sqlite",
        "git",    "gh",           "bash",     "zsh",     "fish",     "make",      "ffmpeg",    "pytest",
        "jest",   "mocha",        "rspec",    "generic",
    };
    return types;
}

// The lookup is exact and case-sensitive, so validatedIcon lowercases its text first. The set is
// built once, on the first call, and holds views into the strings of knownCommandTypes: that list
// must stay static and unchanged, or the views would dangle.
bool isKnownCommandType(std::string_view identifier) {
    static const std::unordered_set<std::string_view> set = [] {
        std::unordered_set<std::string_view> s;
        s.reserve(68);
        for (const auto& type : knownCommandTypes())
            s.insert(type);
        return s;
    }();
    return set.count(identifier) > 0;
}

std::string validCommandTypesText() {
    // Sorts a copy, which leaves the shared list in its stored order; the text begins "ansible,
    // aws, azure".
    std::vector<std::string> sorted = knownCommandTypes();
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i) text += ", ";
        text += sorted[i];
    }
    return text;
}

// A blank value counts as no pre-command and is no error, unlike a blank --command in
// validatedCommand.
std::optional<std::string> normalizedPreCommand(const std::string& value) {
    std::string text = trimBlanksAndLineBreaks(straightenQuotes(value));
    if (text.empty()) return std::nullopt;
    return text;
}

void CommandMutationOptions::addTo(CLI::App& subcommand) {
    subcommand.add_option_function<std::string>(
        "--name", [this](const std::string& v) { name = v; },
        "The display name. The command's slug is derived from it.");
    subcommand.add_option_function<std::string>(
        "--command", [this](const std::string& v) { command = v; },
        "The command to run. Stored verbatim; it runs through $SHELL -l -i -c.");
    subcommand.add_option_function<std::string>(
        "--dir", [this](const std::string& v) { dir = v; },
        "Working directory. Defaults to the current directory in flag mode. Stored as given, so '~' is "
        "kept.");
    subcommand.add_option_function<std::string>(
        "--pre-command", [this](const std::string& v) { preCommand = v; },
        "Pre-command run first; a non-zero exit aborts the run.");
    // trigger_on_parse runs the callback at each occurrence, so two --env options append two
    // entries; splitting them is left to parsedEnv.
    subcommand
        .add_option_function<std::string>(
            "--env", [this](const std::string& v) { env.push_back(v); },
            "Environment variable as KEY=VALUE. Repeatable. Values are never printed back.")
        ->option_text("<KEY=VALUE>")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->trigger_on_parse();
    // Two flags rather than one counted flag: the last of the two on the command line wins.
    subcommand
        .add_flag_callback(
            "--auto-restart", [this] { autoRestart = true; },
            "Restart automatically after a crash (default: off).")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->trigger_on_parse();
    // Both callbacks write autoRestart during the parse. Left until after it, they would run in
    // the order declared here, and --no-auto-restart would win even in "--no-auto-restart
    // --auto-restart", which now gives true.
    subcommand
        .add_flag_callback(
            "--no-auto-restart", [this] { autoRestart = false; },
            "Do not restart automatically after a crash.")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->trigger_on_parse();
    // Only the conversion to an integer happens here; createFromFlags refuses a negative value.
    subcommand.add_option_function<int64_t>(
        "--restart-delay", [this](const int64_t& v) { restartDelay = v; },
        "Seconds to wait before an auto-restart (default 5).");
    subcommand.add_option_function<std::string>(
        "--icon", [this](const std::string& v) { icon = v; },
        "Custom icon type, e.g. python, docker, granian. A command type, not an icon name. Run with an "
        "invalid value to list them all.");
    subcommand.add_flag("--json", json, "Emit the resulting record as JSON (same shape as 'details --json').");
}

// The optionals are tested for presence, not value: --no-auto-restart stores false and
// "--restart-delay 0" stores zero, yet both count as given.
bool CommandMutationOptions::hasAnyField() const {
    if (name || command || dir || preCommand || !env.empty() || autoRestart || restartDelay || icon)
        return true;
    return json;
}

std::string validatedNameOption(const std::string& name) {
    std::string t = trimBlanks(name);
    if (t.empty()) throw ValidationError("--name cannot be empty.");
    // slugify serves only as a test here: the trimmed name is returned, and whether its slug is
    // taken is for the caller to find out.
    if (slugify(t).empty())
        throw ValidationError("--name '" + t + "' contains no characters that can form a slug.");
    return t;
}

std::optional<std::string> CommandMutationOptions::validatedName() const {
    if (!name) return std::nullopt;
    return validatedNameOption(*name);
}

std::optional<std::string> CommandMutationOptions::validatedCommand() const {
    if (!command) return std::nullopt;
    std::string c = trimBlanksAndLineBreaks(straightenQuotes(*command));
    if (c.empty()) throw ValidationError("--command cannot be empty.");
    return c;
}

// The tilde is expanded for the check alone: "~/site" is looked up in the home directory but
// returned as "~/site".
std::optional<std::string> CommandMutationOptions::validatedDir() const {
    if (!dir) return std::nullopt;
    std::string d = trimBlanks(*dir);
    if (d.empty()) throw ValidationError("--dir cannot be empty.");
    // With an error_code, a failed lookup yields a status instead of throwing filesystem_error, so
    // a missing path reaches the ValidationError below.
    std::error_code error;
    auto status = std::filesystem::status(platform::expandTilde(d), error);
    if (!std::filesystem::exists(status)) throw ValidationError("--dir '" + d + "' does not exist.");
    if (!std::filesystem::is_directory(status))
        throw ValidationError("--dir '" + d + "' is not a directory.");
    return d;
}

std::optional<std::string> CommandMutationOptions::validatedIcon() const {
    if (!icon) return std::nullopt;
    std::string k = lowercased(trimBlanks(*icon));
    if (isKnownCommandType(k)) return k;
    throw ValidationError("--icon '" + *icon +
                          "' is not a known command type.\nValid values: " + validCommandTypesText());
}

// Each entry is split at its first '=', so "URL=a=b" gives the key URL and the value "a=b". Only
// the key is trimmed; the value keeps its blanks and may be empty. One bad entry throws, and
// nothing is returned.
std::map<std::string, std::string> CommandMutationOptions::parsedEnv() const {
    std::map<std::string, std::string> result;
    for (const std::string& entry : env) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos)
            throw ValidationError("--env '" + entry + "' is not KEY=VALUE (no '=' found).");
        std::string key = trimBlanks(std::string_view(entry).substr(0, eq));
        if (key.empty()) throw ValidationError("--env '" + entry + "' has an empty key.");
        // Assignment lets a repeated key take its last value: A=1 then A=2 leaves A=2.
        result[key] = entry.substr(eq + 1);
    }
    return result;
}

} // namespace runyard::cli
