#pragma once
// One line of plain text, cut at the end with "…" when it does not fit; line breaks are shown as
// spaces. text() and the tooltip keep the whole line. A text may come with shorter forms of itself
// (fewer digits, a shorter unit): a line too wide for the label is drawn in the first of them that
// fits, and the last one is cut when none does. The face and size never change. Only the start of a
// line longer than any window is measured (see LongText.h).
#include <QColor>
#include <QStringList>
#include <QWidget>

namespace runyard::design {

class ElidedLabel : public QWidget {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setText(const QString& text, const QStringList& shorterForms = {});
    QString text() const { return text_; }
    // The text's colour; without one, the palette's text colour.
    void setColor(const QColor& color);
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
    QStringList shorterForms_;
};

} // namespace runyard::design
