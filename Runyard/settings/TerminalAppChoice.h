#pragma once
// What choosing an application file as the terminal means: nothing (not an application), a built-in
// terminal (its program is a built-in's), or a new custom terminal record.
#include <filesystem>
#include <optional>
#include <string>

#include "Runyard/engine/settings/TerminalTypes.h"

namespace runyard {

struct TerminalAppChoice {
    enum class Kind { none, builtIn, custom } kind = Kind::none;
    SupportedTerminal builtIn = SupportedTerminal::terminal;
    CustomTerminal custom;
};

// A .desktop file with a runnable Exec line, or an executable file; folders, broken desktop files and
// files that cannot be run give none. The new record keeps the current record's argument templates only
// when it is the same application (same id, or same path when both have no id).
TerminalAppChoice interpretChosenTerminalApp(const std::filesystem::path& chosen,
                                             const std::optional<CustomTerminal>& current);

// The default terminal's id after the custom terminal is removed: the built-in Terminal when the
// custom one was the default, otherwise unchanged.
std::string preferredAfterRemovingCustom(const std::string& preferred, const std::optional<CustomTerminal>& custom);

} // namespace runyard
