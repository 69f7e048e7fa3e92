#pragma once
// Where things sit in the sidebar's rows: heights, the process row's icon, name and hover buttons, the
// separator row's rules, symbol, label and group button, and the "Ad Hoc" divider. Shared by the
// painting delegate, the list's pointer handling and the label editor's placement.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

#include "Runyard/engine/supervision/ProcessStatus.h"

namespace runyard::sidebar {

namespace metrics {
inline constexpr int processRowHeight = 28;   // 16 px icon, 13 px title, 2 px above and below
inline constexpr int separatorRowHeight = 28; // 6 px above and below
inline constexpr int dividerRowHeight = 26;
inline constexpr int listInset = 8;          // the list's own inset on both sides of every row
inline constexpr int iconSize = 16;
inline constexpr int iconToName = 8;
inline constexpr int buttonSize = 20;
inline constexpr int buttonSpacing = 8;
inline constexpr int separatorSpacing = 6;
inline constexpr int separatorSideInset = 4;
inline constexpr int minimumRule = 8;
inline constexpr int editorMinimumWidth = 50;
} // namespace metrics

// The process row's hover buttons, left to right.
enum class HoverButton { saveAsCommand, restart, stop, start, dismiss, startGroup, stopGroup };

struct HoverButtonLook {
    QString symbol;
    QColor color;
    QString tooltip;
};
HoverButtonLook hoverButtonLook(HoverButton button);

// The buttons a process row shows under the pointer: "Save as Command" for an ad-hoc entry; Restart and
// Stop while running; Start while crashed, restarting or stopped; Dismiss while crashed or stopped.
std::vector<HoverButton> processHoverButtons(const ProcessStatus& status, bool isAdHoc);

// The rectangles of `count` hover buttons at the trailing edge of a row, left to right.
std::vector<QRect> hoverButtonRects(const QRect& rowRect, int count);

struct ProcessRowGeometry {
    QRect icon;
    QRect name; // the room the name may take (elided to it)
};
// `buttonCount` buttons are shown at the trailing edge (0 when not hovered).
ProcessRowGeometry processRowGeometry(const QRect& rowRect, int buttonCount);

// The separator row's and the divider's pieces. The label takes its own width, at most what is left
// after two rules of the minimum width; the rules share the rest equally.
struct SeparatorRowGeometry {
    QRect leftRule;
    QRect symbol; // empty when there is none
    QRect label;
    QRect rightRule;
    QRect button; // empty when there is none
};
SeparatorRowGeometry separatorRowGeometry(const QRect& rowRect, int labelWidth, bool hasSymbol, bool hasButton,
                                          int symbolSize = 10);

// Fonts of the separator row and the divider: the label in 11 px medium, the symbol 10 px.
QFont separatorLabelFont();

// A user text drawn on one line: every line break becomes a space.
QString oneLine(const QString& text);

// The name colour of a process row: the status colour, or the selected-text colour over the selection.
QColor processNameColor(const ProcessStatus& status, bool selected);

} // namespace runyard::sidebar
