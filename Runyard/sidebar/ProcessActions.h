#pragma once
// What the sidebar does to one entry, a group or the selection, through the application state and the
// process engine: the actions behind the process rows' hover buttons and context menu, the separator
// rows' group button and the list's Space key.
#include <optional>
#include <string>
#include <vector>

#include "Runyard/engine/settings/TerminalTypes.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/sidebar/ProcessMenuEntries.h"

namespace runyard::sidebar {

// The saved command the entry belongs to (the first with its commandConfigId), or null.
const CommandConfig* linkedCommand(const AppState& state, const RunningProcess& entry);

// The icon type a process row is drawn with: the linked command's chosen type (also when it has none),
// else the entry's own.
std::optional<std::string> effectiveIconType(const AppState& state, const RunningProcess& entry);

// Space on the selected entry: a running one stops, a stopped, crashed or restarting one is launched
// again (a pending restart at once); a starting one, a separator or nothing selected: nothing.
void toggleSelectedProcess(AppState& state);

// Launches again every member of the separator's group that is crashed, restarting or stopped.
void startGroup(AppState& state, const platform::Uuid& separatorId);

// Opens the editor on the entry's saved command.
void editCommand(AppState& state, const RunningProcess& entry);

// Saves a copy of the entry's saved command; only when the copy was stored, adds a stopped entry for it
// right below this one (selected) and opens the editor on it. A failed save shows only its alert.
// Returns whether the copy's entry was added.
bool duplicateCommand(AppState& state, const RunningProcessPtr& entry);

// Opens the editor on a new command made from the ad-hoc entry (linked to it when saved) and forgets the
// entry's command in the ad-hoc history at once.
void saveAsCommand(AppState& state, const RunningProcessPtr& entry);

// The working directory exactly as typed, on the clipboard.
void copyWorkingDirectory(const RunningProcess& entry);
// Opens the (tilde-expanded) working directory in the file manager; nothing for an empty directory.
void revealInFileManager(const RunningProcess& entry);

// The terminals the menus offer, and the preferred one (the built-in terminal when the preferred one is
// not available).
std::vector<TerminalChoice> availableTerminals(const AppState& state);
TerminalChoice preferredTerminal(const AppState& state);

// Opens the terminal at the entry's own working directory.
void openInTerminal(const RunningProcess& entry, const TerminalChoice& terminal);
// Runs the entry's command in the terminal: the linked command's directory, pre-command and command
// when it has one, else the entry's own.
void runInTerminal(const AppState& state, const RunningProcess& entry, const TerminalChoice& terminal);

// The facts the process menu is built from, read now.
ProcessMenuFacts processMenuFacts(const AppState& state, const RunningProcess& entry,
                                  const std::vector<TerminalChoice>& terminals);
// The icon picker's groups from the command-type catalogue.
std::vector<IconGroup> commandIconGroups();

// Carries out a process menu entry on `entry`; `terminals` is the list the menu was built from.
void performProcessMenuAction(AppState& state, const RunningProcessPtr& entry, ProcessMenuAction action,
                              const QString& payload, const std::vector<TerminalChoice>& terminals);

} // namespace runyard::sidebar
