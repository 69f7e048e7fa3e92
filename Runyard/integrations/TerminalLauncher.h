#pragma once
// "Open in" and "Run in" for external terminal programs. Every start goes through
// ui::uiServices().launcher (a detached program with arguments and a working directory, or a URL), so
// tests see exactly what would be started. A terminal whose program cannot be found starts nothing
// and says so in an alert (through ui::uiServices().dialogs): what to install, or which installed
// terminal to choose in Settings. Write failures print one line ("TerminalAppManager: ...") on
// standard output.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "Runyard/engine/settings/TerminalTypes.h"
#include "Runyard/services/DialogService.h"

namespace runyard {

// Opens a new window of the terminal at `directory` (a leading "~" is expanded).
void openInTerminal(const TerminalChoice& choice, const QString& directory);

// Runs a saved command in a new window of the terminal: a generated script prints a banner, changes to
// the directory (stopping when it cannot) and runs the pre-command and the command.
void runInTerminal(const TerminalChoice& choice, const QString& displayName, const QString& directory,
                   const std::optional<QString>& preCommand, const QString& command);

// The alert for a terminal that is not installed, given the built-in terminals that are.
ui::Alert missingTerminalAlert(const TerminalChoice& choice, const std::vector<SupportedTerminal>& installed);

} // namespace runyard
