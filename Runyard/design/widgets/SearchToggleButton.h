#pragma once
// A find-bar option toggle drawn as a small button: its label in 11 px medium monospaced, padded 6 by 4,
// radius 4; accent blue with a white label when on, clear with a secondary label when off; an outline
// in the secondary colour at opacity 0.3 either way. Checkable; a click flips it.
#include <QAbstractButton>

namespace runyard::design {

class SearchToggleButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit SearchToggleButton(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static QFont font();

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace runyard::design
