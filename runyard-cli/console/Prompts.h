#pragma once
// The interactive questions of `new` and `edit`: they read standard input line by line and write their
// questions to standard output.
#include <optional>
#include <string>

namespace runyard::cli {

// Asks "label [default]: " (or "label: "). Returns the trimmed answer; for an empty answer the default
// (or empty text), except that a required value without a default is asked again. None at end of input.
std::optional<std::string> prompt(const std::string& label, const std::optional<std::string>& defaultValue,
                                  bool required);

// Asks "question (Y/n): " or "(y/N): "; an empty answer or end of input gives the default, otherwise
// true exactly when the answer starts with "y".
bool confirm(const std::string& question, bool defaultValue);

// Warns about each "&&"-separated step whose first word is neither a path nor a program on PATH.
void warnIfNotInPath(const std::string& command);

} // namespace runyard::cli
