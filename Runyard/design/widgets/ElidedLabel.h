#pragma once
// One line of plain text, cut at the end with "…" when it does not fit; line breaks are shown as
// spaces. text() and the tooltip keep the whole line. A label that tightens first draws a line that
// is a little too wide with closer letters, then in the condensed face of its family, then up to two
// pixels smaller, and cuts it only when none of these fits.
#include <QColor>
#include <QWidget>

namespace runyard::design {

class ElidedLabel : public QWidget {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // The text's colour; without one, the palette's text colour.
    void setColor(const QColor& color);
    // Whether a line that is too wide is tightened before it is cut.
    void setTightensToFit(bool on);
    // The font the line is drawn in at the current width.
    QFont shownFont() const;
    // The line as it is drawn at the current width: the text, or its start followed by "…".
    QString shownText() const;
    bool isElided() const { return shownText() != text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QColor color_;
    bool tightens_ = false;
};

} // namespace runyard::design
