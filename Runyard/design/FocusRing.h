#pragma once
// The keyboard focus ring: an accent-blue ring around the control that has the focus. It follows the
// focus through the whole application. Controls reached with the keyboard (Tab, a shortcut, a window
// activation) show it; a control clicked with the mouse shows it only when it takes typing (a text
// field), as the caret alone is easy to miss; a clicked list or output shows its focus by its
// selection, and so does one that gets the focus because the focused control was hidden (a closing
// palette). Frameless fields (the palette's search) show theirs by their own means and get no ring.
#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

namespace runyard::design {

class FocusRing : public QObject {
    Q_OBJECT
  public:
    explicit FocusRing(QObject* parent = nullptr);
    ~FocusRing() override;

    // Whether `widget` shows the ring when it gets the focus for `reason`.
    static bool showsRing(const QWidget* widget, Qt::FocusReason reason);
    // The control the ring surrounds now, if any.
    QWidget* ringedWidget() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void follow(QWidget* widget);

    QPointer<QFocusFrame> frame_;
    QPointer<QWidget> lostFocus_; // the control that last gave up the focus
};

} // namespace runyard::design
