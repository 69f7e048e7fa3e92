#pragma once
// A plain widget drawn as a rounded rectangle in one colour, with a one-pixel outline when it has an
// outline colour (the outline then lies inside its edge): the palette's card, the settings groups, the
// terminal block of the CLI Tools tab.
#include <QColor>
#include <QWidget>
#include <optional>

namespace runyard::design {

class RoundedPanel : public QWidget {
  public:
    RoundedPanel(qreal radius, const QColor& fill, std::optional<QColor> outline = std::nullopt,
                 QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    qreal radius_;
    QColor fill_;
    std::optional<QColor> outline_;
};

} // namespace runyard::design
