#pragma once
// One output line laid out for painting: its escapes interpreted into formats, its links found, and
// its text wrapped at the view's width. A very long line is laid out in segments of its own, each
// only when it comes into view (until then its height is estimated), so a megabyte line costs what
// is visible of it.
#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <vector>

#include "Runyard/detail/output/OutputFont.h"
#include "Runyard/engine/output/OutputLinkDetector.h"

class QPainter;

namespace runyard {

// Colours the painter uses.
struct OutputColors {
    QColor text;
    QColor error;
    QColor link;
    QColor background;
    QColor match;
    QColor currentMatch;
    QColor currentMatchText; // text over the current match: dark, as light text does not read on yellow
    QColor selection;
    static const OutputColors& standard();
};

class OutputLineLayout {
  public:
    static constexpr int segmentLength = 2048;

    // `width` is the wrapping width (the view's width without its insets).
    OutputLineLayout(const QString& raw, bool isError, const OutputFont& font, const OutputColors& colors,
                     qreal width);

    const QString& plain() const { return plain_; }
    const std::vector<OutputLink>& links() const { return links_; }
    qreal height() const { return height_; }

    // A highlighted range of the line's text (selection, search matches), in painting order.
    struct Highlight {
        int start = 0;
        int length = 0;
        QColor background;
        QColor foreground = {}; // the text's own colour when invalid
    };
    // Lays out the segments between `clipTop` and `clipBottom` (line coordinates) that were only
    // estimated so far; true when that changed the line's height.
    bool layOutBetween(qreal clipTop, qreal clipBottom);
    // Paints the parts of the line between `clipTop` and `clipBottom` (line coordinates) at `origin`.
    void paint(QPainter& painter, const QPointF& origin, qreal clipTop, qreal clipBottom,
               const std::vector<Highlight>& highlights);

    // Column of the character at `point` (line coordinates); the nearest cursor position when
    // `between` is true, else the character under the point or -1 when there is none.
    int columnAt(const QPointF& point, bool between);
    // The rectangle of the character range [start, start + length) in line coordinates (its first row).
    QRectF rangeRect(int start, int length);
    // The link under `point`, if any.
    const OutputLink* linkAt(const QPointF& point);

  private:
    struct Segment {
        int start = 0;
        int length = 0;
        qreal top = 0;
        qreal height = 0;
        std::unique_ptr<QTextLayout> layout; // null until it is laid out
    };
    void layOut(Segment& segment);
    void updateTops();
    Segment* segmentAtY(qreal y);
    Segment* segmentOfColumn(int column);

    QString plain_;
    QString shown_; // plain_ with control characters as visible symbols (same length)
    QList<QTextLayout::FormatRange> formats_;
    std::vector<OutputLink> links_;
    std::vector<Segment> segments_;
    const OutputFont* font_;
    qreal width_;
    qreal lineSpacing_;
    qreal averageCharWidth_;
    qreal height_ = 0;
};

} // namespace runyard
