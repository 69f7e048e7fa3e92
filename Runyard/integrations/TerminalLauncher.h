#pragma once
// "Open in" and "Run in" for external terminal programs. Every start goes through
// ui::uiServices().launcher (a detached program with arguments and a working directory, or a URL), so
// tests see exactly what would be started. Nothing is reported to the caller: a terminal that is
// missing does nothing or falls back to opening the folder, and write failures print one line
// ("TerminalAppManager: ...") on standard output.
#include <QString>
#include <QStringList>
#include <optional>

#include "Runyard/engine/settings/TerminalTypes.h"

namespace runyard {

// Opens a new window of the terminal at `directory` (a leading "~" is expanded).
void openInTerminal(const TerminalChoice& choice, const QString& directory);

// Runs a saved command in a new window of the terminal: a generated script prints a banner, changes to
// the directory (stopping when it cannot) and runs the pre-command and the command.
void runInTerminal(const TerminalChoice& choice, const QString& displayName, const QString& directory,
                   const std::optional<QString>& preCommand, const QString& command);

} // namespace runyard
