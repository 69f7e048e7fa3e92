#pragma once
// Stored text (names, commands, directories, slugs from the catalogue or the registry) as it may be
// written to a terminal: control characters would otherwise reach the terminal as commands (a name
// could set the window title or clear the screen).
#include <string>
#include <string_view>

namespace runyard::cli {

// `text` with every control character but tab (C0, DEL, C1) and every invalid UTF-8 sequence shown
// as U+FFFD.
std::string withoutControlCharacters(std::string_view text);

// On a terminal (standard output, see stdoutIsTerminal), withoutControlCharacters(text); piped or
// redirected output gets the text as stored.
std::string shown(std::string_view text);

// `text` as a cell of a table, on a terminal or not: every control character written as an escape
// ("\n", "\r", "\t", "\x1B", and "\u0085" for the 8-bit ones) and invalid UTF-8 as U+FFFD, so that a
// row stays on its line and its columns line up.
std::string tableCell(std::string_view text);

} // namespace runyard::cli
