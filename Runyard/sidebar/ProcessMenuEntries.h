#pragma once
// The entries of a process row's context menu, from the facts of the row's entry at the moment the
// menu opens: its status, whether it is ad hoc, its link to a saved command, its chosen icon type, the
// terminals and the icon groups.
#include <QString>
#include <optional>
#include <vector>

#include "Runyard/engine/supervision/ProcessStatus.h"
#include "Runyard/design/menus/MenuEntry.h"

namespace runyard::sidebar {

enum class ProcessMenuAction {
    stop = 1,
    forceStop,
    restart,
    cancelRestart,
    editCommand,
    duplicateCommand,
    saveAsCommand,
    autoDetectIcon,
    chooseIconType, // payload: the type's raw value
    addSeparatorAbove,
    copyWorkingDirectory,
    revealInFileManager,
    openInPreferredTerminal,
    openInTerminal, // payload: the terminal's index in the available terminals
    runInPreferredTerminal,
    runInTerminal, // payload: as above
    dismiss,
    deleteEntry,
};

struct IconChoice {
    QString displayName;
    QString rawValue;
};
struct IconGroup {
    QString title;
    std::vector<IconChoice> types;
};

struct ProcessMenuFacts {
    ProcessStatus status = ProcessStatus::stopped();
    bool isAdHoc = false;
    bool hasCommandConfigId = false;
    bool linkedCommandExists = false; // a saved command has the entry's commandConfigId
    // The entry's own chosen icon type, when it names a type (a stored name of no type counts as none).
    std::optional<QString> chosenIconType;
    QString preferredTerminalName;
    std::vector<QString> terminalNames; // the available terminals, in order
    std::vector<IconGroup> iconGroups;
};

std::vector<design::MenuEntry> processMenuEntries(const ProcessMenuFacts& facts);

// The "Choose Icon" submenu's entries alone.
std::vector<design::MenuEntry> chooseIconEntries(const std::optional<QString>& chosenIconType,
                                                 const std::vector<IconGroup>& groups);

} // namespace runyard::sidebar
