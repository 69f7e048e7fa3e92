/*
 * Draws the chip that stands for a sidebar row while it is dragged. The row is first turned into a
 * list of pieces with known widths, their sum fixes the pixmap's size, and a second pass paints
 * the same list from left to right. A process gives an icon and its name, a separator its label
 * between two short rules. Any other row gives a null pixmap.
 */
#include "Runyard/sidebar/DragPreview.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/widgets/CommandIcon.h"
#include "Runyard/sidebar/ProcessActions.h"
#include "Runyard/sidebar/SidebarRowLayout.h"
#include "Runyard/sidebar/SidebarRows.h"

namespace runyard::sidebar {

namespace {

constexpr int horizontalInset = 12;
constexpr int verticalInset = 6;
constexpr int longestName = 320; // the preview of a very long name is elided to this width

// The cut comes before the conversion, so a huge text is not converted and measured in full only
// to be elided. It counts bytes of UTF-8, not characters.
QString limited(const std::string& text) {
    QString value = QString::fromStdString(text.size() > 1000 ? text.substr(0, 1000) : text);
    return oneLine(value);
}

} // namespace

QPixmap dragPreview(const AppState& state, const SidebarRow& row, qreal devicePixelRatio) {
    // One item of the chip. The text is the label itself or the symbol's glyph name, and stays
    // empty for icons and rules.
    struct Piece {
        enum Kind { icon, label, rule, symbol } kind;
        int width;
        QString text;
    };
    std::vector<Piece> pieces;
    int spacing = 8;
    QFont font;
    QColor textColor;
    int height = 16;
    std::optional<QString> iconType;

    if (row.isProcess()) {
        font = design::Font::rowTitle();
        const QFontMetrics metrics(font);
        const QString name = metrics.elidedText(limited(row.entry->displayName()), Qt::ElideRight, longestName);
        textColor = design::statusColor(row.entry->status());
        if (auto type = effectiveIconType(state, *row.entry)) iconType = QString::fromStdString(*type);
        pieces.push_back({Piece::icon, 16, {}});
        pieces.push_back({Piece::label, metrics.horizontalAdvance(name), name});
        height = std::max(16, metrics.height());
    } else if (row.isSeparator()) {
        spacing = 4;
        font = separatorLabelFont();
        const QFontMetrics metrics(font);
        const QString label = metrics.elidedText(limited(row.separator.label), Qt::ElideRight, longestName);
        textColor = design::Color::secondaryText();
        pieces.push_back({Piece::rule, 20, {}});
        // A name without a glyph adds no piece, so it leaves no blank 10 px in the chip.
        if (row.separator.icon && !row.separator.icon->empty() &&
            design::hasGlyph(QString::fromStdString(*row.separator.icon)))
            pieces.push_back({Piece::symbol, 10, QString::fromStdString(*row.separator.icon)});
        pieces.push_back({Piece::label, metrics.horizontalAdvance(label), label});
        pieces.push_back({Piece::rule, 20, {}});
        height = metrics.height();
    } else {
        return {};
    }

    // Spacing goes between pieces only, so the first adds none. A process name 100 px wide gives
    // 24 + 16 + 8 + 100 = 148.
    int width = 2 * horizontalInset;
    for (size_t i = 0; i < pieces.size(); ++i)
        width += pieces[i].width + (i ? spacing : 0);
    const QSize size(width, height + 2 * verticalInset);

    // The size is in logical units: at a ratio of 2, a chip of 148 by 28 gets 296 by 56 pixels.
    // Setting the ratio before the painter starts lets all coordinates below stay logical.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath chip;
    chip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 6, 6);
    // A thin, translucent material over whatever lies under the pointer.
    painter.fillPath(chip, design::withOpacity(design::Color::controlBackground(), 0.85));

    int x = horizontalInset;
    // Shapes are placed around this line: in a chip 28 high it is 14, and the 16 px icon runs from
    // 6 to 22.
    const int midY = size.height() / 2;
    for (const auto& piece : pieces) {
        switch (piece.kind) {
        case Piece::icon:
            design::CommandIcon::paint(&painter, QRectF(x, midY - 8, 16, 16),
                                       QString::fromStdString(row.entry->commandText()), iconType);
            break;
        case Piece::rule:
            painter.fillRect(QRect(x, midY, piece.width, 1), design::withOpacity(design::Color::secondaryText(), 0.3));
            break;
        case Piece::symbol:
            design::paintGlyph(&painter, QRectF(x, midY - 5, 10, 10), piece.text, design::Color::secondaryText());
            break;
        case Piece::label:
            painter.setFont(font);
            painter.setPen(textColor);
            // The rectangle spans the chip's full height, so vertical centring puts the text on
            // the same middle as the shapes.
            painter.drawText(QRect(x, 0, piece.width, size.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             piece.text);
            break;
        }
        x += piece.width + spacing;
    }
    return pixmap;
}

} // namespace runyard::sidebar
