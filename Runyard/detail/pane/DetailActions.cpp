/*
 * Decides which buttons the footer offers for a process status and which action a key press stands
 * for. Both functions work from their arguments alone and carry nothing out: the caller gets the
 * choice back and acts on it.
 */
#include "Runyard/detail/pane/DetailActions.h"

namespace runyard {

// Buttons come back in the order they are pushed. A restarting process gets both Restart and
// Cancel Restart, and a status matching no branch gives an empty list unless the process is ad
// hoc.
std::vector<FooterButton> footerButtons(const ProcessStatus& status, bool isAdHoc, bool hasStartedThisSession) {
    using Action = FooterButton::Action;
    using Style = FooterButton::Style;
    using Kind = ProcessStatus::Kind;
    std::vector<FooterButton> buttons;
    if (isAdHoc)
        buttons.push_back({Action::saveAsCommand, QStringLiteral("Save as Command"), Style::secondary,
                           QStringLiteral("square.and.arrow.down")});
    const Kind kind = status.kind();
    if (kind == Kind::running || kind == Kind::runningPreCommand) {
        buttons.push_back({Action::forceStop, QStringLiteral("Force Stop"), Style::danger, {}});
        buttons.push_back({Action::restartRunning, QStringLiteral("Restart"), Style::secondary, {}});
        buttons.push_back({Action::stop, QStringLiteral("Stop"), Style::primary, {}});
    }
    if (kind == Kind::stopped || kind == Kind::crashed || kind == Kind::restarting)
        buttons.push_back({Action::restart, hasStartedThisSession ? QStringLiteral("Restart") : QStringLiteral("Start"),
                           Style::primary, {}});
    if (kind == Kind::restarting)
        buttons.push_back({Action::cancelRestart, QStringLiteral("Cancel Restart"), Style::secondary, {}});
    return buttons;
}

DetailKeyAction detailKeyAction(int key, Qt::KeyboardModifiers modifiers, const DetailKeyContext& context) {
    modifiers &= ~Qt::KeypadModifier;
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (!control) return DetailKeyAction::none;
    if (key == Qt::Key_F) return DetailKeyAction::openFind;
    if (key == Qt::Key_G) {
        if (!context.findBarOpen || !context.hasMatches) return DetailKeyAction::none;
        return shift ? DetailKeyAction::previousMatch : DetailKeyAction::nextMatch;
    }
    // Must stay above the check below, which turns away shifted keys and inactive processes;
    // copying raw output works for both.
    if (key == Qt::Key_C && shift) return DetailKeyAction::copyRawOutput;
    // Ctrl+C and Ctrl+D reach the process only while it is active; Ctrl+C, which is also copy, only
    // when there is no selection to copy.
    if (shift || !context.isActive) return DetailKeyAction::none;
    if (key == Qt::Key_C) return context.hasSelection ? DetailKeyAction::none : DetailKeyAction::interrupt;
    if (key == Qt::Key_D) return DetailKeyAction::endOfInput;
    return DetailKeyAction::none;
}

} // namespace runyard
