#pragma once
// The script that "Run in" hands to a terminal: a banner naming the command, a change to its folder
// (stopping when that fails) and the commands. Scripts live in a private folder (0700), never in the
// shared temporary directory.
#include <QString>
#include <filesystem>
#include <optional>

namespace runyard::terminal {

struct RunScriptRequest {
    QString name;
    QString directory; // already expanded
    std::optional<QString> preCommand;
    QString command;
    QString shell; // the login shell: it runs the script, so the quoting follows it
    bool includeShebang = true;
    bool keepShellOpen = false;
};

// How a value is quoted for the shell that runs the script: POSIX single quotes, or fish's, where a
// backslash and a quote are escaped inside single quotes.
enum class QuoteStyle { posix, fish };
QuoteStyle quoteStyleForShell(const QString& shell);
QString quoteForShell(const QString& value, QuoteStyle style);

// The banner's form of a value: control characters (line breaks, escapes) become spaces.
QString displayValue(const QString& value);

// The script text; none when a value holds a NUL character.
std::optional<QString> runScriptText(const RunScriptRequest& request, const QString& version);

// Writes the script as "runyard-run-<UUID>[.<extension>]" in the private folder (created 0700 without
// following links; refused when it is a link, not ours or open to others), with mode 0700 when
// executable and 0600 otherwise. Scripts older than a few hours are pruned first. On failure prints
// "TerminalAppManager: Failed to write run script: <reason>" and gives none.
std::optional<QString> writeRunScript(const RunScriptRequest& request, const QString& fileExtension,
                                      bool executable);

} // namespace runyard::terminal
