#pragma once
// What the detail pane offers for a process, as data that tests read: the footer's buttons for a
// status, and the meaning of a key press in the pane.
#include <QString>
#include <Qt>
#include <vector>

#include "Runyard/engine/supervision/ProcessStatus.h"

namespace runyard {

struct FooterButton {
    enum class Action { saveAsCommand, forceStop, restartRunning, stop, restart, cancelRestart };
    enum class Style { primary, secondary, danger };
    Action action;
    QString title;
    Style style;
    QString glyph; // symbol before the title, empty for none
    bool operator==(const FooterButton&) const = default;
};

// The buttons left to right, each present only under its condition.
std::vector<FooterButton> footerButtons(const ProcessStatus& status, bool isAdHoc, bool hasStartedThisSession);

enum class DetailKeyAction { none, openFind, nextMatch, previousMatch, copyRawOutput, interrupt, endOfInput };

struct DetailKeyContext {
    bool findBarOpen = false;
    bool hasMatches = false;
    bool isActive = false;     // running, starting, running its pre-command or restarting
    bool hasSelection = false; // the output has selected text (Ctrl+C then copies it)
};

// The pane's reading of a key press (key() and modifiers, never text()); none leaves the press to
// the rest of the window.
DetailKeyAction detailKeyAction(int key, Qt::KeyboardModifiers modifiers, const DetailKeyContext& context);

} // namespace runyard
