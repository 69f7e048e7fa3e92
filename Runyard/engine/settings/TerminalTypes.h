#pragma once
// The terminal applications Runyard can hand a command to: the built-in ones, known by their bundle
// identifiers, and at most one custom terminal that the user picked.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace runyard {

enum class SupportedTerminal { terminal, iterm2, warp, ghostty, kitty, alacritty, rio, cmux };

// Every built-in terminal, in their fixed order.
const std::array<SupportedTerminal, 8>& allSupportedTerminals();
// The bundle identifier (the raw value), e.g. "com.apple.Terminal".
std::string_view bundleIdentifier(SupportedTerminal terminal);
// The built-in terminal with exactly this identifier (case-sensitive); none for any other text.
std::optional<SupportedTerminal> supportedTerminalFromBundleIdentifier(std::string_view identifier);
std::string_view displayName(SupportedTerminal terminal);
// The program that stands for it on Linux ("x-terminal-emulator", "kitty", ...); none when it has none.
std::optional<std::string_view> linuxProgram(SupportedTerminal terminal);
// Its program is found on PATH (Rio also needs its desktop entry: Debian's "rio" is another tool).
bool isInstalled(SupportedTerminal terminal);
// The program's path on PATH, when installed (Rio: only with its desktop entry).
std::optional<std::filesystem::path> applicationPath(SupportedTerminal terminal);

// The first "<id>.desktop" file in those folders.
std::optional<std::filesystem::path> findDesktopEntry(std::string_view id);
// The built-in terminal's own desktop entry, when one of its usual ids is installed.
std::optional<std::filesystem::path> desktopEntryFor(SupportedTerminal terminal);
// The built-in terminal that this program is: the same file as its program on PATH, or a program of
// the same name (Rio only when it counts as installed).
std::optional<SupportedTerminal> builtInTerminalForProgram(const std::filesystem::path& program);

struct CustomTerminal {
    std::string name;
    std::string bundleIdentifier; // may be empty; on Linux a desktop-file id ("org.example.Term")
    std::string appPath;          // an executable file or a .desktop file
    std::string openArguments;
    std::string runArguments;

    // {"name", "bundleIdentifier", "appPath", "openArguments", "runArguments"}, all strings.
    nlohmann::ordered_json toJson() const; // keys in field order
    // Requires all five keys as strings; throws nlohmann::json::exception otherwise.
    static CustomTerminal fromJson(const nlohmann::json& value);

    // The application: the desktop file that the bundle identifier names (in the XDG application
    // folders), else appPath when something exists there, else none.
    std::optional<std::filesystem::path> appURL() const;
    // The id a choice of it has: bundleIdentifier, or appPath when that is empty.
    std::string choiceId() const { return bundleIdentifier.empty() ? appPath : bundleIdentifier; }

    // A record for an application the user picked: a .desktop file (its Name, its file id) or an
    // executable (its file name); none when the path is neither.
    static std::optional<CustomTerminal> fromApplicationPath(const std::filesystem::path& path);

    bool operator==(const CustomTerminal&) const = default;
};

class TerminalChoice {
  public:
    static TerminalChoice builtIn(SupportedTerminal terminal) { return TerminalChoice(terminal); }
    static TerminalChoice custom(CustomTerminal terminal) { return TerminalChoice(std::move(terminal)); }

    bool isBuiltIn() const { return value_.index() == 0; }
    bool isCustom() const { return value_.index() == 1; }
    SupportedTerminal builtInTerminal() const { return std::get<0>(value_); }
    const CustomTerminal& customTerminal() const { return std::get<1>(value_); }

    // The built-in terminal's bundle identifier; the custom terminal's bundleIdentifier or appPath.
    std::string id() const;
    std::string displayName() const;
    std::optional<std::filesystem::path> appURL() const;

    bool operator==(const TerminalChoice&) const = default;

  private:
    explicit TerminalChoice(SupportedTerminal terminal) : value_(terminal) {}
    explicit TerminalChoice(CustomTerminal terminal) : value_(std::move(terminal)) {}
    std::variant<SupportedTerminal, CustomTerminal> value_;
};

// The terminal choices usable now, given the custom terminal: the installed built-in ones in their
// order, then the custom one when its application is found and its id is not a built-in one's.
std::vector<TerminalChoice> availableTerminalChoices(const std::optional<CustomTerminal>& custom);

} // namespace runyard

template <> struct std::hash<runyard::CustomTerminal> {
    size_t operator()(const runyard::CustomTerminal& terminal) const noexcept;
};
template <> struct std::hash<runyard::TerminalChoice> {
    size_t operator()(const runyard::TerminalChoice& choice) const noexcept;
};
