/*
 * Places two groups of widgets, statistics and buttons, in one row or stacked, depending on the
 * width. One routine, arrange, does both jobs: heightForWidth runs it to measure and setGeometry
 * runs it to move the widgets, so the height asked for and the height used agree. Hidden items are
 * skipped in placing and in the size hints, and take no spacing either.
 */
#include "Runyard/detail/pane/FooterLayout.h"

#include <QWidget>
#include <algorithm>

namespace runyard {

FooterLayout::FooterLayout(QWidget* parent) : QLayout(parent) {}

// takeAt returns null once the list is empty, which ends the loop. The layout owns the items, not
// the widgets, which belong to their parent.
FooterLayout::~FooterLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FooterLayout::setSpacings(int statSpacing, int buttonSpacing, int rowSpacing) {
    statSpacing_ = statSpacing;
    buttonSpacing_ = buttonSpacing;
    rowSpacing_ = rowSpacing;
    invalidate();
}

void FooterLayout::addStat(QWidget* widget) {
    nextIsButton_ = false;
    addWidget(widget);
}

void FooterLayout::addButton(QWidget* widget) {
    // addWidget wraps the widget in an item and calls addItem, which has no parameter for the
    // group; the flag carries it across. It is reset afterwards so an item added by plain
    // addWidget counts as a statistic.
    nextIsButton_ = true;
    addWidget(widget);
    nextIsButton_ = false;
}

void FooterLayout::addItem(QLayoutItem* item) {
    items_.push_back({item, nextIsButton_});
}

QLayoutItem* FooterLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[size_t(index)].item : nullptr;
}

// The caller owns the returned item. Null for an index out of range is part of the QLayout
// contract, which loops over the items rely on.
QLayoutItem* FooterLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(index)].item;
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

int FooterLayout::arrange(const QRect& rect, bool apply) {
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    std::vector<const Entry*> stats, buttons;
    for (const Entry& entry : items_) {
        if (entry.item->isEmpty()) continue;
        (entry.isButton ? buttons : stats).push_back(&entry);
    }
    auto widthOf = [](const std::vector<const Entry*>& entries, int spacing) {
        int width = 0;
        for (const Entry* entry : entries)
            width += entry->item->sizeHint().width();
        // n entries have n - 1 gaps; max keeps an empty group at 0 instead of a negative width.
        return width + spacing * std::max(0, int(entries.size()) - 1);
    };
    auto heightOf = [](const std::vector<const Entry*>& entries) {
        int height = 0;
        for (const Entry* entry : entries)
            height = std::max(height, entry->item->sizeHint().height());
        return height;
    };
    const int statsWidth = widthOf(stats, statSpacing_);
    const int buttonsWidth = widthOf(buttons, buttonSpacing_);
    const int gap = stats.empty() || buttons.empty() ? 0 : statSpacing_;
    // Statistics of 60 and 60 take 136 with a gap of 16, buttons of 100 and 100 take 216, so one
    // row needs 136 + 16 + 216 = 368. An area of 368 still holds it; at 367 the groups stack.
    const bool oneRow = statsWidth + gap + buttonsWidth <= area.width();

    // Rows of buttons, each as many as fit.
    std::vector<std::vector<const Entry*>> buttonRows;
    if (!buttons.empty()) {
        buttonRows.emplace_back();
        int used = 0;
        const int room = oneRow ? buttonsWidth : area.width();
        for (const Entry* button : buttons) {
            const int width = button->item->sizeHint().width();
            // With room for 200 and three buttons of 90, the second ends at 90 + 16 + 90 = 196 and
            // stays, while the third would need 302 and starts a new row. A button wider than the
            // room still gets a row to itself, as an empty row takes whatever comes.
            if (!buttonRows.back().empty() && used + buttonSpacing_ + width > room) {
                buttonRows.emplace_back();
                used = 0;
            }
            used += (buttonRows.back().empty() ? 0 : buttonSpacing_) + width;
            buttonRows.back().push_back(button);
        }
    }

    auto place = [&](const std::vector<const Entry*>& row, int x, int top, int height) {
        for (const Entry* entry : row) {
            const QSize size = entry->item->sizeHint();
            // Each widget gets its hinted size and is centred in the row's height.
            if (apply) entry->item->setGeometry(QRect(x, top + (height - size.height()) / 2, size.width(), size.height()));
            x += size.width() + (entry->isButton ? buttonSpacing_ : statSpacing_);
        }
    };
    int top = area.top();
    const int statsHeight = heightOf(stats);
    if (oneRow) {
        const int height = std::max(statsHeight, heightOf(buttons));
        place(stats, area.left(), top, height);
        // QRect::right() is the last pixel inside, so the edge is one further; the group's width
        // is taken off that to align it right.
        place(buttons, area.right() + 1 - buttonsWidth, top, height);
        top += height;
    } else {
        if (!stats.empty()) {
            place(stats, area.left(), top, statsHeight);
            top += statsHeight;
        }
        for (const auto& row : buttonRows) {
            // Row spacing goes between rows, so the first button row has none above it when there
            // are no statistics.
            if (top > area.top()) top += rowSpacing_;
            const int height = heightOf(row);
            place(row, area.right() + 1 - widthOf(row, buttonSpacing_), top, height);
            top += height;
        }
    }
    // Counts from the content's top, so the result does not depend on where `rect` lies; with
    // nothing to show it is the two margins.
    return top - area.top() + margins.top() + margins.bottom();
}

int FooterLayout::heightForWidth(int width) const {
    // A height of 0 will do, because arrange reads just the left, right, top and width of the
    // area.
    return arrangeConst(QRect(0, 0, width, 0));
}

QSize FooterLayout::sizeHint() const {
    int width = 0;
    int stats = 0;
    for (const Entry& entry : items_) {
        if (entry.item->isEmpty()) continue;
        width += entry.item->sizeHint().width() + (entry.isButton ? buttonSpacing_ : statSpacing_);
        ++stats;
    }
    const QMargins margins = contentsMargins();
    // The loop adds a spacing after each item, one too many. Taking off the smaller kind leaves
    // the hint at least as wide as one row needs, even if the two spacings differ.
    width += margins.left() + margins.right() - (stats > 0 ? std::min(statSpacing_, buttonSpacing_) : 0);
    return {width, heightForWidth(width)};
}

QSize FooterLayout::minimumSize() const {
    // The widest of the statistics together and of any one button.
    int statsWidth = 0, widestButton = 0, statCount = 0;
    for (const Entry& entry : items_) {
        if (entry.item->isEmpty()) continue;
        const int width = entry.item->sizeHint().width();
        if (entry.isButton) {
            widestButton = std::max(widestButton, width);
        } else {
            statsWidth += width;
            ++statCount;
        }
    }
    statsWidth += statSpacing_ * std::max(0, statCount - 1);
    const QMargins margins = contentsMargins();
    // Buttons can wrap down to one per row, so the widest one sets their limit, while the
    // statistics do not wrap and count together.
    const int width = std::max(statsWidth, widestButton) + margins.left() + margins.right();
    // The height at a given width comes from heightForWidth; the least is that of one row.
    return {width, heightForWidth(sizeHint().width())};
}

void FooterLayout::setGeometry(const QRect& rect) {
    // The base class stores the rectangle that geometry() reports.
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

} // namespace runyard
