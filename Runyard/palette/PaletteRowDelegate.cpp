/*
 * Paints one row at a time from the list model, choosing a painter by the item's kind. Most rows
 * are laid out from the outside in: an icon at the left, a badge or label at the right measured
 * from its text, and the text elided into what remains between. Vertical margins and fonts must
 * agree with PaletteListModel::rowHeight(), which sizeHint() passes to the view; otherwise lines
 * are clipped or sit loosely. Nothing is cached here, so the highlight, live entries and clock are
 * read from the model at each paint.
 */
#include "Runyard/palette/PaletteRowDelegate.h"

#include <QPainter>
#include <QPainterPath>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/LongText.h"
#include "Runyard/design/widgets/CommandIcon.h"
#include "Runyard/design/widgets/HighlightedText.h"
#include "Runyard/design/widgets/StatusIndicator.h"
#include "Runyard/palette/PaletteListModel.h"
#include "Runyard/palette/PaletteRowMenus.h"

namespace runyard::palette {

using design::Color;
using design::systemFont;

namespace {

// Margin at both ends of a row, and below it the gap between icon, text and label.
constexpr int horizontalPadding = 16;
constexpr int spacing = 12;

// A small rounded badge holding `text`, right-aligned at `right`, vertically centred in `row`.
QRect badgeRect(const QRect& row, int right, const QString& text, const QFont& font, int padX, int padY) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text) + 2 * padX;
    const int height = metrics.height() + 2 * padY;
    // `right` is the first pixel past the badge, so callers pass QRect::right() + 1: with 300 and
    // a width of 40 it covers 260 to 299. The + 1 makes up for center() rounding down: in a row
    // from 0 to 39 the centre is 19, and a height of 20 starts at 10, leaving 10 above and below.
    return QRect(right - width, row.center().y() - height / 2 + 1, width, height);
}

// Leaves its font and pen set on the painter, so whatever draws next must set its own, as
// drawElided() does.
void paintBadge(QPainter* painter, const QRect& rect, const QString& text, const QFont& font, const QColor& background,
                const QColor& foreground) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), 4, 4);
    painter->fillPath(path, background);
    painter->setFont(font);
    painter->setPen(foreground);
    painter->drawText(rect, Qt::AlignCenter, text);
}

// Two lines stacked with 2 between them, centred vertically in `rect`.
std::pair<QRect, QRect> textLines(const QRect& rect, const QFont& top, const QFont& bottom) {
    const int topHeight = QFontMetrics(top).height();
    const int bottomHeight = QFontMetrics(bottom).height();
    // For a rect from 0 to 39 and line heights 17 and 15, the block is 34 high and starts at 19 -
    // 17 + 1 = 3, which leaves 3 free at both ends.
    const int y = rect.center().y() - (topHeight + 2 + bottomHeight) / 2 + 1;
    return {QRect(rect.left(), y, rect.width(), topHeight),
            QRect(rect.left(), y + topHeight + 2, rect.width(), bottomHeight)};
}

void drawElided(QPainter* painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color) {
    // The font must be set first: the elision below measures with the painter's current font
    // metrics.
    painter->setFont(font);
    painter->setPen(color);
    // One line only: line breaks show as spaces.
    QString line = text;
    // Each character is replaced by itself, so a CR LF pair becomes two spaces.
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, design::elidedLine(painter->fontMetrics(), line, rect.width()));
}

} // namespace

PaletteRowDelegate::PaletteRowDelegate(const PaletteListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QSize PaletteRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // item() does not check its row, so the index must name a row of the model.
    return QSize(option.rect.width(), PaletteListModel::rowHeight(model_.item(index.row()).kind));
}

QColor PaletteRowDelegate::highlightColor(const PaletteItem& item) {
    if (item.kind == PaletteItem::Kind::savedCommand) return Color::selectedContentBackground();
    return design::withOpacity(Color::accentBlue(), 0.2);
}

// Takes the full row, not the inset one, since it subtracts the margin itself: for a row from 0 to
// 599 the label ends before 584. paintSavedRow() draws its label in this same rectangle, so
// callers get the place where it appears.
QRect PaletteRowDelegate::actionLabelRect(const QRect& row, const QString& label) {
    return badgeRect(row, row.right() + 1 - horizontalPadding, label, systemFont(11, QFont::Medium), 10, 4);
}

void PaletteRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= model_.rowCount()) return;
    const PaletteItem& item = model_.item(index.row());
    // The first test matters when nothing is highlighted: selectedIndex() is then -1, the same
    // value headers and padding carry as their position.
    const bool selected = item.position >= 0 && item.position == model_.selectedIndex();
    // The view paints its rows with one painter, so fonts, pens and hints set here must not leak
    // into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // The background goes first, or it would cover the row's content.
    if (selected) painter->fillRect(option.rect, highlightColor(item));
    switch (item.kind) {
    case PaletteItem::Kind::savedHeader:
        paintHeader(painter, option.rect, QStringLiteral("Saved Commands"), int(model_.results().commands.size()));
        break;
    case PaletteItem::Kind::historyHeader:
        paintHeader(painter, option.rect, QStringLiteral("Command History"), int(model_.results().history.size()));
        break;
    case PaletteItem::Kind::runCommand: paintRunRow(painter, option.rect, selected); break;
    case PaletteItem::Kind::savedCommand: paintSavedRow(painter, option.rect, item, selected); break;
    case PaletteItem::Kind::historyEntry: paintHistoryRow(painter, option.rect, item, selected); break;
    case PaletteItem::Kind::emptyState: paintEmptyState(painter, option.rect); break;
    case PaletteItem::Kind::padding: break;
    }
    painter->restore();
}

// The count is that of the matches for the current query. The badge is measured before the title,
// because a longer number leaves the title less room.
void PaletteRowDelegate::paintHeader(QPainter* painter, const QRect& rect, const QString& title, int count) const {
    const QRect inner = rect.adjusted(horizontalPadding, 8, -horizontalPadding, -8);
    const QFont countFont = systemFont(10, QFont::Medium);
    const QString countText = QString::number(count);
    const QRect countRect = badgeRect(inner, inner.right() + 1, countText, countFont, 6, 2);
    paintBadge(painter, countRect, countText, countFont, Color::controlBackground(), Color::primaryText());
    QRect titleRect = inner;
    titleRect.setRight(countRect.left() - 8);
    drawElided(painter, titleRect, title.toUpper(), systemFont(11, QFont::DemiBold), Color::secondaryText());
}

// The selection flag goes unused: a highlighted run row differs only in the background paint() has
// already filled.
void PaletteRowDelegate::paintRunRow(QPainter* painter, const QRect& rect, bool) const {
    const QRect inner = rect.adjusted(horizontalPadding, 10, -horizontalPadding, -10);
    const QRect iconRect(inner.left(), inner.center().y() - 8, 20, 16);
    design::paintGlyph(painter, iconRect, QStringLiteral("play.fill"), Color::systemGreen());

    const QFont hintFont = systemFont(12);
    const QString hint = QStringLiteral("↵");
    const QRect hintRect = badgeRect(inner, inner.right() + 1, hint, hintFont, 6, 2);
    paintBadge(painter, hintRect, hint, hintFont, Color::controlBackground(), Color::tertiaryText());

    // Starts with no width; setRight() then moves the right edge alone, so the text fills the
    // space between icon and badge.
    QRect text(iconRect.right() + 1 + spacing, inner.top(), 0, inner.height());
    text.setRight(hintRect.left() - spacing);
    const QFont title = systemFont(13, QFont::Medium);
    const QFont command = systemFont(12, QFont::Normal, true);
    const auto [top, bottom] = textLines(text, title, command);
    drawElided(painter, top, QStringLiteral("Run Command"), title, Color::primaryText());
    drawElided(painter, bottom, model_.results().trimmedQuery, command, Color::secondaryText());
}

void PaletteRowDelegate::paintSavedRow(QPainter* painter, const QRect& rect, const PaletteItem& item,
                                       bool selected) const {
    // The unchecked index relies on the model replacing its items and results together.
    const CommandConfig& command = model_.results().commands[size_t(item.index)];
    const RunningProcessPtr live = model_.liveEntry(command);
    const QRect inner = rect.adjusted(horizontalPadding, 10, -horizontalPadding, -10);

    const QString commandText = QString::fromStdString(command.command);
    std::optional<QString> customType;
    if (command.customIconType) customType = QString::fromStdString(*command.customIconType);
    QRect iconRect(inner.left(), inner.center().y() - 7, 14, 14);
    design::CommandIcon::paint(painter, iconRect, commandText, customType);
    // From here x is the left edge of the next element: an icon at 16 and 14 wide ends at 29, so x
    // is 42. A status dot, when there is a live entry, takes that place and pushes the text
    // further right.
    int x = iconRect.right() + 1 + spacing;
    if (live) {
        const QRect dot(x, inner.center().y() - 4, design::StatusIndicator::diameter, design::StatusIndicator::diameter);
        design::StatusIndicator::paint(painter, dot, live->status());
        x = dot.right() + 1 + spacing;
    }

    // A live entry that is no longer active still shows its dot, but its label goes back to "Run".
    const QString label = actionTitle(live && live->status().isActive());
    const QRect labelRect = actionLabelRect(rect, label);
    paintBadge(painter, labelRect, label, systemFont(11, QFont::Medium),
               selected ? Color::accentFill() : Color::controlBackground(),
               selected ? Color::selectedText() : Color::secondaryText());

    QRect text(x, inner.top(), 0, inner.height());
    text.setRight(labelRect.left() - spacing);
    const QFont nameFont = systemFont(14, QFont::Medium);
    const auto [top, bottom] = textLines(text, nameFont, design::Font::commandText());
    // On the selection every text is in the selected-text colour: the secondary grey does not read on it.
    design::HighlightedText::paint(painter, top, QString::fromStdString(command.name), model_.searchText(), nameFont,
                                   selected ? Color::selectedText() : Color::primaryText(),
                                   selected ? Color::selectedText() : QColor());
    drawElided(painter, bottom, commandText, design::Font::commandText(),
               selected ? Color::selectedText() : Color::secondaryText());
}

void PaletteRowDelegate::paintHistoryRow(QPainter* painter, const QRect& rect, const PaletteItem& item, bool) const {
    const AdHocHistoryEntry& entry = model_.results().history[size_t(item.index)];
    const QRect inner = rect.adjusted(horizontalPadding, 8, -horizontalPadding, -8);
    const QRect iconRect(inner.left(), inner.center().y() - 8, 20, 16);
    design::paintGlyph(painter, iconRect, QStringLiteral("clock.arrow.circlepath"), Color::secondaryText());

    QRect text(iconRect.right() + 1 + spacing, inner.top(), 0, inner.height());
    // There is no badge on this row, so the text runs to the right margin.
    text.setRight(inner.right());
    const QFont commandFont = systemFont(13, QFont::Normal, true);
    const QFont detailFont = systemFont(11);
    const auto [top, bottom] = textLines(text, commandFont, detailFont);
    design::HighlightedText::paint(painter, top, QString::fromStdString(entry.displayText()), model_.searchText(),
                                   commandFont, Color::primaryText());

    painter->setFont(detailFont);
    const QFontMetrics detail = painter->fontMetrics();
    const QString directory = QString::fromStdString(entry.workingDirectory);
    const QString bullet = QStringLiteral("•");
    // The first call fetches the model's clock and the second asks it for the time, so the text is
    // as old as the last paint of the row.
    const QString when = relativeTimeText(entry.lastRunAt, model_.clock()());
    // What the directory must leave free: the bullet, the time and two gaps of 8.
    const int fixed = detail.horizontalAdvance(bullet) + detail.horizontalAdvance(when) + 16;
    QRect part = bottom;
    // Only the directory gives way when space is short. With a line of 300, a bullet of 5 and a
    // time of 60, fixed is 81: a directory 400 wide is cut to 219, while one of 100 gets 102. On a
    // very narrow row the width stops at 0 instead of going negative.
    part.setWidth(std::max(0, std::min(detail.horizontalAdvance(directory) + 2, bottom.width() - fixed)));
    drawElided(painter, part, directory, detailFont, Color::tertiaryText());
    part = QRect(part.right() + 1 + 8, bottom.top(), detail.horizontalAdvance(bullet), bottom.height());
    drawElided(painter, part, bullet, detailFont, Color::tertiaryText());
    // The time takes the rest of the line: in the cut example the bullet ends at 231, the time
    // starts at 240, and 299 - 231 - 8 gives it exactly its 60.
    part = QRect(part.right() + 1 + 8, bottom.top(), std::max(0, bottom.right() - part.right() - 8), bottom.height());
    drawElided(painter, part, when, detailFont, Color::tertiaryText());
}

void PaletteRowDelegate::paintEmptyState(QPainter* painter, const QRect& rect) const {
    const QFont textFont = systemFont(13);
    const int textHeight = QFontMetrics(textFont).height();
    // The offsets 40, 24 and 12 are the same terms that make up the empty state's height in
    // rowHeight().
    const int top = rect.top() + 40;
    design::paintGlyph(painter, QRectF(rect.center().x() - 12, top, 24, 24), QStringLiteral("magnifyingglass"),
                       Color::tertiaryText());
    painter->setFont(textFont);
    painter->setPen(Color::secondaryText());
    painter->drawText(QRect(rect.left(), top + 24 + 12, rect.width(), textHeight), Qt::AlignCenter,
                      QStringLiteral("No commands found"));
}

} // namespace runyard::palette
