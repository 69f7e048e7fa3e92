#pragma once
// A line of plain text whose first case-insensitive occurrence of a highlight is drawn bold in the
// accent blue. The occurrence is found in the text itself, so its letter case stays and no offset can
// shift; drawn on one line, elided at the end when too long.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace runyard::design {

struct TextRange {
    int start = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};

// Where the first case-insensitive occurrence of `highlight` lies in `text`; nothing when `highlight`
// is empty or does not occur.
std::optional<TextRange> highlightRange(const QString& text, const QString& highlight);

class HighlightedText : public QWidget {
    Q_OBJECT
  public:
    explicit HighlightedText(const QString& text = {}, const QString& highlight = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QString highlight() const { return highlight_; }
    void setText(const QString& text);
    void setHighlight(const QString& highlight);
    // The colour of the text outside the highlight (the palette's text colour by default).
    void setTextColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Draws `text` on one line, left-aligned and vertically centred in `rect`, in `font` and `color`,
    // its highlighted part bold in `emphasis` (the accent blue when invalid); elided when too long. On a
    // blue selection the caller passes white, as blue on blue does not read.
    static void paint(QPainter* painter, const QRect& rect, const QString& text, const QString& highlight,
                      const QFont& font, const QColor& color, const QColor& emphasis = QColor());

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QString highlight_;
    std::optional<QColor> color_;
};

} // namespace runyard::design
