#pragma once
// The Control-key actions of the main window on the selected process: Ctrl+C interrupts (unless the
// focused widget has text selected, which Ctrl+C then copies), Ctrl+D closes its input, Ctrl+R
// restarts it. Compared by key code; auto-repeats and Shift combinations do nothing.
#include <QObject>
#include <QPointer>
#include <Qt>

class QKeyEvent;
class QWidget;

namespace runyard {

class AppState;
class ProcessStatus;

enum class ControlKeyAction { none, interrupt, endOfInput, restartRunning, restart };

// What a key press does; `status` is the selected process's (none when nothing is selected).
ControlKeyAction controlKeyAction(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat, bool paletteVisible,
                                  const ProcessStatus* status, bool focusHasSelectedText);

// Whether a widget shows selected text (line edits, text views, labels, and anything with a
// "selectedText" property).
bool hasSelectedText(const QWidget* widget);

// An application event filter for key presses aimed at one window (seen before the focused child).
class ControlKeyFilter : public QObject {
    Q_OBJECT

  public:
    ControlKeyFilter(AppState& state, QWidget* window, QObject* parent = nullptr);
    // Acts on nothing (quitting).
    void setActive(bool active) { active_ = active; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    AppState& state_;
    QPointer<QWidget> window_;
    bool active_ = true;
};

} // namespace runyard
