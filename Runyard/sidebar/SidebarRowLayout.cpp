/*
 * Works out the look, buttons and geometry of sidebar rows from the arguments alone, keeping no
 * state, so equal input gives equal rectangles for painting and for hit testing. Process rows
 * place their buttons from the trailing edge and give the name what remains; separator rows take
 * off the button first, then fit the label between two rules. QRect::right() is the last pixel
 * inside, hence the + 1 wherever an edge just past the rectangle is needed.
 */
#include "Runyard/sidebar/SidebarRowLayout.h"

#include <algorithm>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"

namespace runyard::sidebar {

using Kind = ProcessStatus::Kind;

HoverButtonLook hoverButtonLook(HoverButton button) {
    using design::Color;
    switch (button) {
    case HoverButton::saveAsCommand: return {"square.and.arrow.down", Color::systemPurple(), "Save as Command"};
    case HoverButton::restart: return {"arrow.clockwise", Color::systemBlue(), "Restart"};
    case HoverButton::stop: return {"stop.fill", Color::systemYellow(), "Stop"};
    case HoverButton::start: return {"play.fill", Color::systemGreen(), "Start"};
    case HoverButton::dismiss: return {"xmark", Color::systemRed(), "Dismiss"};
    case HoverButton::startGroup: return {"play.fill", Color::systemGreen(), "Start all in group"};
    case HoverButton::stopGroup: return {"stop.fill", Color::systemYellow(), "Stop all in group"};
    }
    // Reached only by a value outside the enum, since each enumerator returns above; the look is
    // then empty.
    return {};
}

// The order of the pushes is the order on screen. A crashed ad-hoc entry gets save, start and
// dismiss; a restarting one gets save and start, but no dismiss. A status kind not named here adds
// no button.
std::vector<HoverButton> processHoverButtons(const ProcessStatus& status, bool isAdHoc) {
    std::vector<HoverButton> buttons;
    if (isAdHoc) buttons.push_back(HoverButton::saveAsCommand);
    if (status.is(Kind::running) || status.is(Kind::runningPreCommand)) {
        buttons.push_back(HoverButton::restart);
        buttons.push_back(HoverButton::stop);
    } else if (status.is(Kind::crashed) || status.is(Kind::restarting) || status.is(Kind::stopped)) {
        buttons.push_back(HoverButton::start);
    }
    if (status.is(Kind::crashed) || status.is(Kind::stopped)) buttons.push_back(HoverButton::dismiss);
    return buttons;
}

// For a row at 0, 0 of 240 by 28 and two buttons, the total is 48, so x starts at 240 - 8 - 48 =
// 184 and y is 4. The buttons start at 184 and 212, and the last ends at 232, the inset from the
// edge.
std::vector<QRect> hoverButtonRects(const QRect& rowRect, int count) {
    std::vector<QRect> rects;
    if (count <= 0) return rects;
    const int total = count * metrics::buttonSize + (count - 1) * metrics::buttonSpacing;
    int x = rowRect.right() + 1 - metrics::listInset - total;
    const int y = rowRect.top() + (rowRect.height() - metrics::buttonSize) / 2;
    for (int i = 0; i < count; ++i) {
        rects.emplace_back(x, y, metrics::buttonSize, metrics::buttonSize);
        x += metrics::buttonSize + metrics::buttonSpacing;
    }
    return rects;
}

// In a 240 wide row at 0 the name starts at 8 + 16 + 8 = 32. It is 200 wide without buttons and
// 144 with two, as it then stops at 176, one spacing before the first. In a row too narrow its
// width is 0, never negative.
ProcessRowGeometry processRowGeometry(const QRect& rowRect, int buttonCount) {
    ProcessRowGeometry geometry;
    const int left = rowRect.left() + metrics::listInset;
    geometry.icon = QRect(left, rowRect.top() + (rowRect.height() - metrics::iconSize) / 2, metrics::iconSize,
                          metrics::iconSize);
    const int nameLeft = geometry.icon.right() + 1 + metrics::iconToName;
    int nameRight = rowRect.right() + 1 - metrics::listInset;
    if (buttonCount > 0) {
        const auto buttons = hoverButtonRects(rowRect, buttonCount);
        nameRight = buttons.front().left() - metrics::buttonSpacing;
    }
    geometry.name = QRect(nameLeft, rowRect.top(), std::max(0, nameRight - nameLeft), rowRect.height());
    return geometry;
}

// For a 240 wide row at 0 with a button, a 10 px symbol and a 60 px label, the content runs from
// 12 to 228 and the button starts at 208, leaving 12 to 202 for the rest. Of those 190, gaps take
// 18, so the rules share 102, 51 each.
SeparatorRowGeometry separatorRowGeometry(const QRect& rowRect, int labelWidth, bool hasSymbol, bool hasButton,
                                          int symbolSize) {
    SeparatorRowGeometry geometry;
    const QRect content = rowRect.adjusted(metrics::listInset + metrics::separatorSideInset, 0,
                                           -(metrics::listInset + metrics::separatorSideInset), 0);
    const int midY = content.top() + content.height() / 2;
    int right = content.right() + 1;
    if (hasButton) {
        geometry.button = QRect(right - metrics::buttonSize, content.top() + (content.height() - metrics::buttonSize) / 2,
                                metrics::buttonSize, metrics::buttonSize);
        right = geometry.button.left() - metrics::separatorSpacing;
    }
    const int width = std::max(0, right - content.left());
    const int gaps = metrics::separatorSpacing * (hasSymbol ? 3 : 2);
    const int fixed = (hasSymbol ? symbolSize : 0) + gaps + 2 * metrics::minimumRule;
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. In a
    // very narrow row the label shrinks to nothing first, and the rules may then be shorter than
    // their minimum.
    const int label = std::clamp(labelWidth, 0, std::max(0, width - fixed));
    const int free = std::max(0, width - label - (hasSymbol ? symbolSize : 0) - gaps);
    const int leftRule = free / 2;
    // The right rule takes the odd pixel: 101 free becomes 50 and 51, so the pieces fill the width
    // exactly.
    const int rightRule = free - leftRule;

    int x = content.left();
    geometry.leftRule = QRect(x, midY, leftRule, 1);
    x += leftRule + metrics::separatorSpacing;
    if (hasSymbol) {
        geometry.symbol = QRect(x, midY - symbolSize / 2, symbolSize, symbolSize);
        x += symbolSize + metrics::separatorSpacing;
    }
    geometry.label = QRect(x, content.top(), label, content.height());
    x += label + metrics::separatorSpacing;
    geometry.rightRule = QRect(x, midY, rightRule, 1);
    return geometry;
}

QFont separatorLabelFont() {
    return design::systemFont(11, QFont::Medium);
}

// Characters are replaced one for one, so the length stays the same and a "\r\n" pair becomes two
// spaces.
QString oneLine(const QString& text) {
    QString line = text;
    for (QChar& c : line)
        if (c == '\n' || c == '\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0B) ||
            c == QChar(0x0C) || c == QChar(0x85))
            c = ' ';
    return line;
}

QColor processNameColor(const ProcessStatus& status, bool selected) {
    // On the selection the name is in the selected-text colour, as every selected row's text is: the
    // status colours do not read on the selection blue.
    return selected ? design::Color::selectedText() : design::statusTextColor(status);
}

} // namespace runyard::sidebar
