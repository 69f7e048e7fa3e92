/*
 * Turns Ctrl key presses in one window into actions on the selected process. The filter gathers
 * the facts (key, repeat, palette, process status, text selection) and controlKeyAction() decides
 * from them alone, without touching any state. The filter then calls the process manager and
 * swallows the press, or lets the press through when there is no action. The selection test looks
 * at the widget that receives the key, so the answer depends on where the focus is.
 */
#include "Runyard/app/ControlKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

#include "Runyard/design/input/HeldKeys.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/engine/supervision/ProcessStatus.h"

namespace runyard {

ControlKeyAction controlKeyAction(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat, bool paletteVisible,
                                  const ProcessStatus* status, bool focusHasSelectedText) {
    if (paletteVisible || isAutoRepeat || !status) return ControlKeyAction::none;
    // Ctrl must be down and Shift up; other modifiers are not looked at, so Ctrl+Alt+R counts as
    // Ctrl+R while Ctrl+Shift+C does nothing.
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::ShiftModifier)) return ControlKeyAction::none;
    const bool active = status->isActive();
    switch (key) {
    case Qt::Key_C:
        // Giving no action leaves the press to the focused widget, which can then copy its
        // selection.
        if (focusHasSelectedText) return ControlKeyAction::none;
        return active ? ControlKeyAction::interrupt : ControlKeyAction::none;
    case Qt::Key_D:
        return active ? ControlKeyAction::endOfInput : ControlKeyAction::none;
    case Qt::Key_R:
        // Of the three keys, R is the one that also works on a process that is not active, by
        // starting it again.
        return active ? ControlKeyAction::restartRunning : ControlKeyAction::restart;
    default:
        return ControlKeyAction::none;
    }
}

bool hasSelectedText(const QWidget* widget) {
    if (!widget) return false;
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->hasSelectedText();
    if (auto* text = qobject_cast<const QTextEdit*>(widget)) return text->textCursor().hasSelection();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return plain->textCursor().hasSelection();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->hasSelectedText();
    // A widget without this property gives an invalid variant, which counts as no selection.
    const QVariant selected = widget->property("selectedText");
    return selected.isValid() && !selected.toString().isEmpty();
}

ControlKeyFilter::ControlKeyFilter(AppState& state, QWidget* window, QObject* parent)
    : QObject(parent), state_(state), window_(window) {
    // The shared key tracker is created early: made at the first Ctrl press, it would have missed
    // the keys already held down.
    design::HeldKeys::shared(); // sees every key from now on
}

bool ControlKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // Key events also pass through objects that are not widgets, such as the native window; they
    // are let go here, which also makes the cast below valid.
    if (event->type() != QEvent::KeyPress || !active_ || !window_ || !watched->isWidgetType()) return false;
    // The first receiver is the focused widget: its selection decides what Ctrl+C does.
    auto* widget = static_cast<QWidget*>(watched);
    // An application filter sees the keys of other windows too, such as dialogs, and those must
    // not reach the process.
    if (widget->window() != window_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const RunningProcessPtr selected = state_.selectedProcess();
    const ControlKeyAction action =
        controlKeyAction(key->key(), key->modifiers(), design::HeldKeys::shared().isRepeat(*key), state_.isCommandPaletteVisible(),
                         selected ? &selected->status() : nullptr, hasSelectedText(widget));
    if (action == ControlKeyAction::none) return false;
    ProcessManager& engine = state_.processManager();
    switch (action) {
    case ControlKeyAction::interrupt: engine.sendInterrupt(selected); break;
    case ControlKeyAction::endOfInput: engine.sendEndOfInput(selected); break;
    case ControlKeyAction::restartRunning: engine.restartRunning(selected); break;
    case ControlKeyAction::restart: engine.restart(selected); break;
    case ControlKeyAction::none: break;
    }
    // Consuming the press keeps the focused widget from acting on the same key as well.
    return true;
}

} // namespace runyard
