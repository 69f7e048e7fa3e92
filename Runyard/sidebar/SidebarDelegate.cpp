/*
 * Draws the sidebar rows and answers where their hover buttons and label field lie, so that the
 * view can test clicks against what was painted. A model index is turned into a row, the row's
 * kind picks the painter, and each painter gets its places from the shared geometry functions.
 * Painting and hit testing work out the buttons separately and have to agree. The view must set
 * the hovered row, and the editing text while a label is edited, before the answers and the
 * painting are right.
 */
#include "Runyard/sidebar/SidebarDelegate.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/widgets/CommandIcon.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/sidebar/ProcessActions.h"
#include "Runyard/sidebar/SidebarListModel.h"

namespace runyard::sidebar {

namespace {

// A label longer than this is cut before it is measured; no sidebar shows more of it.
constexpr int longestMeasuredLabel = 400;

// Bounds the cost of measuring on each paint: a label of 10,000 characters is handled as its first
// 400, while one of exactly 400 passes unchanged.
QString measuredLabel(const QString& label) {
    return label.size() > longestMeasuredLabel ? label.left(longestMeasuredLabel) : label;
}

QColor ruleColor() {
    return design::withOpacity(design::Color::secondaryText(), 0.3);
}

std::optional<QString> iconTypeOf(const AppState& state, const RunningProcess& entry) {
    auto type = effectiveIconType(state, entry);
    if (!type) return std::nullopt;
    return QString::fromStdString(*type);
}

} // namespace

SidebarDelegate::SidebarDelegate(AppState& state, const SidebarListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), state_(state), model_(model) {}

int SidebarDelegate::rowHeight(SidebarRow::Kind kind) {
    switch (kind) {
    case SidebarRow::Kind::process: return metrics::processRowHeight;
    case SidebarRow::Kind::separator: return metrics::separatorRowHeight;
    case SidebarRow::Kind::adHocDivider: return metrics::dividerRowHeight;
    }
    // Reached only by a value outside the enum; a new kind needs its own case above.
    return metrics::processRowHeight;
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const SidebarRow* row = model_.rowAt(index.row());
    // A row the model does not have gets the process height instead of failing.
    return QSize(option.rect.width(), rowHeight(row ? row->kind : SidebarRow::Kind::process));
}

bool SidebarDelegate::isEditing(const SidebarRow& row) const {
    return row.isSeparator() && state_.editingSeparatorId() == row.separator.id;
}

// An icon counts only when it is set, not empty and has a glyph. A stored name without a glyph
// therefore lays the row out as if it had no icon, rather than leaving a gap. The tests run in
// this order because the later ones dereference the optional.
bool SidebarDelegate::separatorShowsSymbol(const SidebarRow& row) const {
    return row.separator.icon && !row.separator.icon->empty() &&
           design::hasGlyph(QString::fromStdString(*row.separator.icon));
}

// Answers for the hovered row alone. A separator offers its button from two processes up: a group
// of 1 shows none, a group of 2 shows stop when something in it runs and start otherwise. While
// its label is edited it shows none.
std::vector<HoverButton> SidebarDelegate::buttonsOf(int rowIndex) const {
    const SidebarRow* row = model_.rowAt(rowIndex);
    if (!row || rowIndex != hoveredRow_) return {};
    if (row->isProcess()) return processHoverButtons(row->entry->status(), row->entry->isAdHoc());
    if (row->isSeparator() && !isEditing(*row) && row->group.processCount >= 2)
        return {row->group.hasRunning ? HoverButton::stopGroup : HoverButton::startGroup};
    return {};
}

// The rectangles run parallel to buttonsOf, so rectangle i belongs to button i.
std::vector<QRect> SidebarDelegate::buttonRectsOf(int rowIndex, const QRect& rowRect) const {
    const auto buttons = buttonsOf(rowIndex);
    if (buttons.empty()) return {};
    // No null test is needed: buttonsOf returns an empty list for a row that does not exist, and
    // that case has already left.
    const SidebarRow* row = model_.rowAt(rowIndex);
    if (row->isSeparator()) {
        // A label width of 0 and no symbol are passed here, while paintSeparatorRow passes the
        // real ones. Clicks hit the painted button only as long as separatorRowGeometry places the
        // button without regard to both.
        const auto geometry = separatorRowGeometry(rowRect, 0, false, true);
        return {geometry.button};
    }
    return hoverButtonRects(rowRect, static_cast<int>(buttons.size()));
}

// The field takes its left edge and width from the geometry's label and is centred vertically by
// its own height. In a row 28 high with a font 15 high, the field is 21 high and starts (28 - 21)
// / 2 = 3 below the row's top.
QRect SidebarDelegate::editorRect(const SidebarRow& row, const QRect& rowRect, const QString& text) const {
    const QFontMetrics metrics(separatorLabelFont());
    // Text 80 wide asks for 92; short or empty text falls back to the minimum width, so the field
    // stays usable.
    const int wanted = std::max(metrics::editorMinimumWidth,
                                metrics.horizontalAdvance(oneLine(measuredLabel(text))) + 12);
    const auto geometry = separatorRowGeometry(rowRect, wanted, separatorShowsSymbol(row), false);
    const int height = metrics.height() + 6;
    return QRect(geometry.label.left(), rowRect.top() + (rowRect.height() - height) / 2, geometry.label.width(),
                 height);
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const SidebarRow* row = model_.rowAt(index.row());
    if (!row) return;
    const bool selected = option.state & QStyle::State_Selected;
    const bool active = option.state & QStyle::State_Active;
    const bool hovered = index.row() == hoveredRow_;
    switch (row->kind) {
    case SidebarRow::Kind::process: paintProcessRow(painter, option.rect, *row, selected, active, hovered); break;
    case SidebarRow::Kind::separator: paintSeparatorRow(painter, option.rect, *row, selected, active, hovered); break;
    case SidebarRow::Kind::adHocDivider: paintDivider(painter, option.rect); break;
    }
}

// The highlight is inset by 4 at the sides and 1 at top and bottom: a row of 200 × 28 gets a
// rounded box of 192 × 26. Since neighbouring rows are inset too, boxes do not touch.
void SidebarDelegate::paintSelection(QPainter* painter, const QRect& rect, bool active) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect.adjusted(4, 1, -4, -1)), 5, 5);
    painter->fillPath(path, active ? design::Color::selectedContentBackground()
                                   : design::Color::unemphasizedSelectedContentBackground());
}

void SidebarDelegate::paintButtons(QPainter* painter, const std::vector<HoverButton>& buttons,
                                   const std::vector<QRect>& rects, bool onSelection) {
    // Stops at the shorter list, because the two come from separate calls.
    for (size_t i = 0; i < buttons.size() && i < rects.size(); ++i) {
        const auto look = hoverButtonLook(buttons[i]);
        // A 12 px symbol centred in its 20 × 20 frame; white on the blue selection, where the coloured
        // symbols (the blue restart arrow above all) do not read.
        const QRectF glyph = QRectF(rects[i]).adjusted(4, 4, -4, -4);
        design::paintGlyph(painter, glyph, look.symbol, onSelection ? QColor(Qt::white) : look.color);
    }
}

void SidebarDelegate::paintProcessRow(QPainter* painter, const QRect& rect, const SidebarRow& row, bool selected,
                                      bool active, bool hovered) const {
    const RunningProcess& entry = *row.entry;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The highlight goes first, since everything painted later lies on top of it.
    if (selected) paintSelection(painter, rect, active);

    // Hover comes in as an argument and not from hoveredRow_, so a drag preview can paint the row
    // without buttons whatever the pointer is over.
    const auto buttons = hovered ? processHoverButtons(entry.status(), entry.isAdHoc()) : std::vector<HoverButton>{};
    const auto geometry = processRowGeometry(rect, static_cast<int>(buttons.size()));
    design::CommandIcon::paint(painter, QRectF(geometry.icon), QString::fromStdString(entry.commandText()),
                               iconTypeOf(state_, entry));

    QFont font = design::Font::rowTitle();
    font.setItalic(entry.isAdHoc());
    painter->setFont(font);
    painter->setPen(processNameColor(entry.status(), selected));
    const QFontMetrics metrics(font);
    // The order matters: the text is cut, then put on one line, and only then elided to the width
    // the layout left for the name.
    const QString name = metrics.elidedText(oneLine(measuredLabel(QString::fromStdString(entry.displayName()))),
                                            Qt::ElideRight, geometry.name.width());
    painter->drawText(geometry.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);

    // White symbols are asked for only on the active selection's colour. In an inactive window the
    // selection uses the unemphasized background, and the symbols keep their own colours.
    if (!buttons.empty())
        paintButtons(painter, buttons, hoverButtonRects(rect, static_cast<int>(buttons.size())), selected && active);
    painter->restore();
}

void SidebarDelegate::paintSeparatorRow(QPainter* painter, const QRect& rect, const SidebarRow& row, bool selected,
                                        bool active, bool hovered) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected) paintSelection(painter, rect, active);

    const bool editing = isEditing(row);
    // The same conditions as in buttonsOf. Change both together, or a painted button would not
    // react to clicks, or an unpainted one would.
    const bool button = hovered && !editing && row.group.processCount >= 2;
    const bool symbol = separatorShowsSymbol(row);
    const QFont font = separatorLabelFont();
    const QFontMetrics metrics(font);
    const QString label = oneLine(measuredLabel(QString::fromStdString(row.separator.label)));

    SeparatorRowGeometry geometry;
    if (editing) {
        // The label field stands over the label's place; keep the rules clear of it.
        const QRect field = editorRect(row, rect, editingText_);
        geometry = separatorRowGeometry(rect, field.width(), symbol, false);
    } else {
        // (a pixel or two of room so that rounding never elides a label that fits)
        geometry = separatorRowGeometry(rect, metrics.horizontalAdvance(label) + 2, symbol, button);
    }

    const QColor rule = ruleColor();
    painter->fillRect(geometry.leftRule, rule);
    painter->fillRect(geometry.rightRule, rule);
    const QColor secondary = selected ? design::Color::selectedText() : design::Color::secondaryText();
    if (symbol)
        design::paintGlyph(painter, QRectF(geometry.symbol), QString::fromStdString(*row.separator.icon), secondary);
    // The label field covers this place while editing; painting the stored label too would show it
    // behind the typed text.
    if (!editing) {
        painter->setFont(font);
        painter->setPen(secondary);
        painter->drawText(geometry.label, Qt::AlignCenter | Qt::TextSingleLine,
                          metrics.elidedText(label, Qt::ElideRight, geometry.label.width()));
    }
    if (button) {
        const auto look = hoverButtonLook(row.group.hasRunning ? HoverButton::stopGroup : HoverButton::startGroup);
        design::paintGlyph(painter, QRectF(geometry.button).adjusted(4, 4, -4, -4), look.symbol, look.color);
    }
    painter->restore();
}

// Uses the separator layout with a symbol and without a button, so the divider lines up with
// separator rows. It needs no row data, which is why it can be static.
void SidebarDelegate::paintDivider(QPainter* painter, const QRect& rect) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont font = separatorLabelFont();
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("Ad Hoc");
    const auto geometry = separatorRowGeometry(rect, metrics.horizontalAdvance(text) + 2, true, false);
    const QColor rule = ruleColor();
    painter->fillRect(geometry.leftRule, rule);
    painter->fillRect(geometry.rightRule, rule);
    const QColor secondary = design::Color::secondaryText();
    design::paintGlyph(painter, QRectF(geometry.symbol), QStringLiteral("terminal"), secondary);
    painter->setFont(font);
    painter->setPen(secondary);
    painter->drawText(geometry.label, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter->restore();
}

} // namespace runyard::sidebar
