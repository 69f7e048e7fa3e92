#pragma once
// The full-width bordered button under the sidebar's list ("Stop All", "Start All"): a symbol and a
// label in a tint colour over a light fill of the same tint, in a rounded outline.
#include <QAbstractButton>
#include <QColor>

namespace runyard::sidebar {

class BulkButton : public QAbstractButton {
    Q_OBJECT

  public:
    explicit BulkButton(QWidget* parent = nullptr);

    // Shows this label, symbol and tint.
    void show(const QString& text, const QString& symbol, const QColor& tint);
    using QAbstractButton::show;
    const QString& symbol() const { return symbol_; }
    const QColor& tint() const { return tint_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
    QColor tint_;
};

} // namespace runyard::sidebar
