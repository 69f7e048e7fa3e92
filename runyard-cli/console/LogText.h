#pragma once
// Making captured text safe to print: the escape sequences a command wrote are stored as they came,
// and filtered only when the text is printed again.
#include <string>
#include <string_view>

namespace runyard::cli {

// The text without terminal escape sequences (control sequences, operating-system commands such as
// window titles, and two-character escapes). Text without ESC comes back unchanged.
std::string stripANSI(std::string_view text);

// The text for a terminal: colour and style sequences (SGR, "ESC [ … m") are kept; every other escape
// sequence (titles, clipboard, cursor movement, screen clearing) and other control characters but tab
// are dropped, so replaying a log cannot take over the terminal.
std::string keepColourSequencesOnly(std::string_view text);

// Captured text as the tool prints it: colour kept on a terminal, every escape sequence stripped
// otherwise.
std::string printableCapturedText(std::string_view text);

} // namespace runyard::cli
