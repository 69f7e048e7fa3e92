#pragma once
// The palette's footer: "Create New Command" with a plus, across the whole card, in the link colour
// on the control background at half opacity, with the pointing-hand cursor.
#include <QAbstractButton>

namespace runyard::palette {

class PaletteFooterButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PaletteFooterButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The radius of the card's bottom corners, which the footer's background follows.
    static constexpr qreal cornerRadius = 12;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace runyard::palette
