#pragma once
// A find-bar symbol button (previous, next, close): the glyph in 24 × 24 with radius 4; the secondary
// colour at opacity 0.2 behind it while pressed; the primary colour when enabled, the secondary colour
// at half opacity when disabled.
#include <QAbstractButton>
#include <QString>

namespace runyard::design {

class SearchNavButton : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int side = 24;
    static constexpr int glyphSize = 11;

    explicit SearchNavButton(const QString& symbolName, QWidget* parent = nullptr);

    QString symbolName() const { return symbol_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
};

} // namespace runyard::design
