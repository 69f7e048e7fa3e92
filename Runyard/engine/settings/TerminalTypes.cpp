/*
 * Works out which terminal applications this machine has and wraps them as choices. One constant
 * table gives each built-in terminal its identifier, shown name and program; the lookups read a
 * row and then search PATH or the XDG application folders. A custom terminal is resolved from its
 * own fields instead, and TerminalChoice takes one route or the other by what its variant holds.
 * No search result is kept here, so availableTerminalChoices repeats the searches on each call.
 */
#include "Runyard/engine/settings/TerminalTypes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shared/platform/Paths.h"
#include "shared/platform/Which.h"

namespace runyard {

namespace {

struct TerminalInfo {
    SupportedTerminal terminal;
    std::string_view bundleIdentifier;
    std::string_view displayName;
    std::string_view program; // empty: not available on Linux
};

// The rows must stay in the order of the SupportedTerminal enumerators, because info() uses the
// enumerator's value as the index: kitty has the value 4 and reads the fifth row. An enumerator
// added without a row here would index past the end.
constexpr std::array<TerminalInfo, 8> terminals = {{
    {SupportedTerminal::terminal, "com.apple.Terminal", "Terminal", "x-terminal-emulator"},
    {SupportedTerminal::iterm2, "com.googlecode.iterm2", "iTerm2", ""},
    {SupportedTerminal::warp, "dev.warp.Warp-Stable", "Warp", "warp-terminal"},
    {SupportedTerminal::ghostty, "com.mitchellh.ghostty", "Ghostty", "ghostty"},
    {SupportedTerminal::kitty, "net.kovidgoyal.kitty", "Kitty", "kitty"},
    {SupportedTerminal::alacritty, "org.alacritty", "Alacritty", "alacritty"},
    {SupportedTerminal::rio, "com.raphaelamorim.rio", "Rio", "rio"},
    {SupportedTerminal::cmux, "com.cmuxterm.app", "cmux", ""},
}};

const TerminalInfo& info(SupportedTerminal terminal) {
    return terminals[static_cast<size_t>(terminal)];
}

// The folders that hold desktop files: $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS.
std::vector<std::filesystem::path> applicationFolders() {
    // Searched first, so a desktop file here hides one of the same name in the system folders.
    std::vector<std::filesystem::path> folders{platform::applicationSupportDirectory() / "applications"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset and an empty variable both fall back to the XDG default. In a list such as "/a::/b"
    // the empty middle part is skipped, as it would otherwise become the relative folder
    // "applications".
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::stringstream stream(list);
    for (std::string dir; std::getline(stream, dir, ':');)
        if (!dir.empty()) folders.push_back(std::filesystem::path(dir) / "applications");
    return folders;
}

// The "Name" of a desktop file's [Desktop Entry] group; none when it has none.
std::optional<std::string> desktopEntryName(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
        // getline leaves the "\r" of a CRLF file in place; the header comparison below would then
        // fail and the name would end in a stray character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A desktop file can have further groups, such as "[Desktop Action new-window]", with a
        // Name of their own. Each header sets the flag anew, so names in those groups are passed
        // over.
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        // Only the plain key matches: a translated "Name[de]=" fails the prefix test. "Name=Kitty"
        // gives "Kitty", and "Name=" gives an empty string rather than none.
        if (inEntry && line.rfind("Name=", 0) == 0) return line.substr(5);
    }
    return std::nullopt;
}

// The regular-file test is needed because folders usually carry the execute bit too and would pass
// access(). A missing path gives false, not an exception, through the error_code overload.
bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

const std::array<SupportedTerminal, 8>& allSupportedTerminals() {
    static const std::array<SupportedTerminal, 8> all = {
        SupportedTerminal::terminal, SupportedTerminal::iterm2, SupportedTerminal::warp,
        SupportedTerminal::ghostty,  SupportedTerminal::kitty,  SupportedTerminal::alacritty,
        SupportedTerminal::rio,      SupportedTerminal::cmux};
    return all;
}

std::string_view bundleIdentifier(SupportedTerminal terminal) {
    return info(terminal).bundleIdentifier;
}

// Compares whole strings against the table, the reverse of bundleIdentifier().
std::optional<SupportedTerminal> supportedTerminalFromBundleIdentifier(std::string_view identifier) {
    for (const auto& terminal : terminals)
        if (terminal.bundleIdentifier == identifier) return terminal.terminal;
    return std::nullopt;
}

std::string_view displayName(SupportedTerminal terminal) {
    return info(terminal).displayName;
}

std::optional<std::string_view> linuxProgram(SupportedTerminal terminal) {
    std::string_view program = info(terminal).program;
    if (program.empty()) return std::nullopt;
    return program;
}

// None has three causes: no Linux program in the table, Rio without its desktop entry, or a
// program that which() doesn't find. isInstalled() rests on this result, so the Rio rule holds
// there as well.
std::optional<std::filesystem::path> applicationPath(SupportedTerminal terminal) {
    std::optional<std::string_view> program = linuxProgram(terminal);
    if (!program) return std::nullopt;
    // Debian's /usr/bin/rio is an unrelated tool: the terminal also installs its desktop entry.
    if (terminal == SupportedTerminal::rio && !findDesktopEntry("rio")) return std::nullopt;
    return platform::which(std::string(*program));
}

bool isInstalled(SupportedTerminal terminal) {
    return applicationPath(terminal).has_value();
}

std::optional<std::filesystem::path> findDesktopEntry(std::string_view id) {
    // The id becomes a file name, so a "/" in it would lead the search out of the application
    // folders. An empty id would look for a file called just ".desktop".
    if (id.empty() || id.find('/') != std::string_view::npos) return std::nullopt;
    for (const auto& folder : applicationFolders()) {
        std::filesystem::path file = folder / (std::string(id) + ".desktop");
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) return file;
    }
    return std::nullopt;
}

// Ids are tried in the listed order, each through all folders before the next. A system-wide
// "Alacritty.desktop" is thus chosen before an "alacritty.desktop" in the user's own folder.
// Terminals without a case keep the empty list and give none.
std::optional<std::filesystem::path> desktopEntryFor(SupportedTerminal terminal) {
    static const std::vector<std::string_view> none;
    static const std::vector<std::string_view> warp = {"dev.warp.Warp", "warp-terminal"};
    static const std::vector<std::string_view> ghostty = {"com.mitchellh.ghostty", "ghostty"};
    static const std::vector<std::string_view> kitty = {"kitty"};
    static const std::vector<std::string_view> alacritty = {"Alacritty", "alacritty", "org.alacritty.Alacritty"};
    static const std::vector<std::string_view> rio = {"rio"};
    const std::vector<std::string_view>* ids = &none;
    switch (terminal) {
    case SupportedTerminal::warp: ids = &warp; break;
    case SupportedTerminal::ghostty: ids = &ghostty; break;
    case SupportedTerminal::kitty: ids = &kitty; break;
    case SupportedTerminal::alacritty: ids = &alacritty; break;
    case SupportedTerminal::rio: ids = &rio; break;
    default: break;
    }
    for (std::string_view id : *ids)
        if (auto file = findDesktopEntry(id)) return file;
    return std::nullopt;
}

std::optional<SupportedTerminal> builtInTerminalForProgram(const std::filesystem::path& program) {
    std::error_code error;
    // Resolves symbolic links, so a link and its target count as the same program. The path need
    // not exist in full.
    const std::filesystem::path chosen = std::filesystem::weakly_canonical(program, error);
    // Rows are tried in table order and the first that matches by file or by name wins.
    for (const auto& terminal : terminals) {
        if (terminal.program.empty()) continue;
        std::optional<std::filesystem::path> installed = applicationPath(terminal.terminal);
        bool sameFile = false;
        if (installed) {
            std::error_code ignored;
            // If the given path could not be resolved, chosen is empty. Testing error keeps it
            // from equalling an installed path that also failed to resolve.
            sameFile = std::filesystem::weakly_canonical(*installed, ignored) == chosen && !error;
        }
        // The name alone is enough for a program outside PATH: "/opt/kitty/bin/kitty" matches
        // Kitty even when which() finds nothing.
        bool sameName = program.filename() == terminal.program;
        if (!sameFile && !sameName) continue;
        // Without this a file merely named "rio" would pass by name, since the name test doesn't
        // look for the desktop entry.
        if (terminal.terminal == SupportedTerminal::rio && !isInstalled(terminal.terminal)) continue;
        return terminal.terminal;
    }
    return std::nullopt;
}

nlohmann::ordered_json CustomTerminal::toJson() const {
    return nlohmann::ordered_json{{"name", name},
                                  {"bundleIdentifier", bundleIdentifier},
                                  {"appPath", appPath},
                                  {"openArguments", openArguments},
                                  {"runArguments", runArguments}};
}

// at() throws on a missing key and get() on a value of another type, so no partly filled record is
// returned. Extra keys are ignored.
CustomTerminal CustomTerminal::fromJson(const nlohmann::json& value) {
    CustomTerminal terminal;
    terminal.name = value.at("name").get<std::string>();
    terminal.bundleIdentifier = value.at("bundleIdentifier").get<std::string>();
    terminal.appPath = value.at("appPath").get<std::string>();
    terminal.openArguments = value.at("openArguments").get<std::string>();
    terminal.runArguments = value.at("runArguments").get<std::string>();
    return terminal;
}

std::optional<std::filesystem::path> CustomTerminal::appURL() const {
    // The identifier goes first, so the application is still found when its desktop file has moved
    // to another application folder and appPath is out of date. One with a "/" is not used as a
    // file name, and the search falls through to appPath.
    if (!bundleIdentifier.empty() && bundleIdentifier.find('/') == std::string::npos) {
        for (const auto& folder : applicationFolders()) {
            std::filesystem::path file = folder / (bundleIdentifier + ".desktop");
            std::error_code error;
            if (std::filesystem::is_regular_file(file, error)) return file;
        }
    }
    std::error_code error;
    if (!appPath.empty() && std::filesystem::exists(appPath, error)) return std::filesystem::path(appPath);
    return std::nullopt;
}

std::optional<CustomTerminal> CustomTerminal::fromApplicationPath(const std::filesystem::path& path) {
    CustomTerminal terminal;
    terminal.appPath = path.string();
    std::error_code error;
    // Tested before the executable case: a desktop file with its execute bit set would otherwise
    // be recorded as a program, without an identifier.
    if (path.extension() == ".desktop" && std::filesystem::is_regular_file(path, error)) {
        terminal.name = desktopEntryName(path).value_or(path.stem().string());
        // stem() drops only the last extension, so "org.example.Term.desktop" gives
        // "org.example.Term", the id that appURL() looks up later.
        terminal.bundleIdentifier = path.stem().string();
        return terminal;
    }
    if (isExecutableFile(path)) {
        // The identifier stays empty, which makes choiceId() and appURL() fall back to the path.
        terminal.name = path.stem().string();
        return terminal;
    }
    return std::nullopt;
}

std::string TerminalChoice::id() const {
    return isBuiltIn() ? std::string(bundleIdentifier(builtInTerminal())) : customTerminal().choiceId();
}

std::string TerminalChoice::displayName() const {
    return isBuiltIn() ? std::string(runyard::displayName(builtInTerminal())) : customTerminal().name;
}

std::optional<std::filesystem::path> TerminalChoice::appURL() const {
    return isBuiltIn() ? applicationPath(builtInTerminal()) : customTerminal().appURL();
}

std::vector<TerminalChoice> availableTerminalChoices(const std::optional<CustomTerminal>& custom) {
    std::vector<TerminalChoice> choices;
    for (SupportedTerminal terminal : allSupportedTerminals())
        if (isInstalled(terminal)) choices.push_back(TerminalChoice::builtIn(terminal));
    // A custom terminal that can't be found now is left out of the list; the caller's record is
    // not changed.
    if (!custom || !custom->appURL()) return choices;
    std::string id = custom->choiceId();
    // Ids are compared with the choices already listed, so no two entries of the result share an
    // id. The built-in one wins.
    bool taken =
        std::any_of(choices.begin(), choices.end(), [&](const TerminalChoice& c) { return c.id() == id; });
    if (!taken) choices.push_back(TerminalChoice::custom(*custom));
    return choices;
}

} // namespace runyard

// Covers the same five fields as operator==, so equal records hash alike; a field added to the
// struct is compared automatically but must be added here by hand. Mixing the running seed into
// each step makes the position of a text count, not just its content.
size_t
std::hash<runyard::CustomTerminal>::operator()(const runyard::CustomTerminal& terminal) const noexcept {
    size_t seed = 0;
    for (const std::string* field : {&terminal.name, &terminal.bundleIdentifier, &terminal.appPath,
                                     &terminal.openArguments, &terminal.runArguments})
        seed ^= std::hash<std::string>()(*field) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

// The discriminator, 0 for built-in and 1 for custom, separates the two kinds even where their
// value hashes agree. A built-in choice can be hashed by its identifier because the table gives
// each terminal a different one.
size_t std::hash<runyard::TerminalChoice>::operator()(const runyard::TerminalChoice& choice) const noexcept {
    size_t discriminator = choice.isBuiltIn() ? 0 : 1;
    size_t value = choice.isBuiltIn()
                       ? std::hash<std::string_view>()(runyard::bundleIdentifier(choice.builtInTerminal()))
                       : std::hash<runyard::CustomTerminal>()(choice.customTerminal());
    return discriminator ^ (value + 0x9e3779b97f4a7c15ULL + (discriminator << 6) + (discriminator >> 2));
}
