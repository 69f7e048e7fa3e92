#pragma once
// Every scroll area of the application shows the control that gets the keyboard focus. QScrollArea
// scrolls to a child only when Tab is pressed inside it (its own focusNextPrevChild); the focus that
// arrives from outside (Tab from a tab bar or from buttons below the form, the chain wrapping round
// from the last stop to the first) or from a shortcut or the program would stay out of sight, and a
// key pressed then acts on a control nobody sees. A click needs nothing: what is clicked is in view.
#include <QObject>

namespace runyard::design {

class FocusScrolling : public QObject {
    Q_OBJECT
  public:
    explicit FocusScrolling(QObject* parent = nullptr);
    ~FocusScrolling() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace runyard::design
