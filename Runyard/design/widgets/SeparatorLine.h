#pragma once
// A one-pixel rule in the separator colour, across its parent's layout.
#include <QWidget>

namespace runyard::design {

class SeparatorLine : public QWidget {
  public:
    explicit SeparatorLine(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace runyard::design
