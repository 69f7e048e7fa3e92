#pragma once
// The custom terminal's argument templates: split like a shell's words, then {dir}, {script} and
// {shell} replaced inside each word.
#include <QString>
#include <QStringList>
#include <optional>

namespace runyard::terminal {

// Splits at white space outside quotes; single and double quotes group, a backslash escapes the next
// character (not inside single quotes). An unbalanced quote runs to the end; a trailing backslash is
// dropped. "" gives one empty argument.
QStringList splitArguments(const QString& text);

// Splits the template, then replaces {dir}, {script} (empty without a script) and {shell} in each
// word in one left-to-right pass, so a substituted value is never split or expanded again.
QStringList expandArguments(const QString& argumentTemplate, const QString& directory,
                            const std::optional<QString>& scriptPath, const QString& shell);

} // namespace runyard::terminal
