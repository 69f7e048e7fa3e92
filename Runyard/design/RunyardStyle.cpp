/*
 * Draws check boxes, radio buttons, the focus ring, splitter rules and plain menu separators
 * itself and leaves the rest to a Fusion base style. Qt calls the overrides as it measures and
 * paints widgets; each handles its own cases and returns, and whatever falls through goes on to
 * QProxyStyle. The focus ring needs two of them to agree: pixelMetric sets how far the frame
 * reaches beyond the control, and drawControl strokes the ring just inside that frame. No state is
 * kept between calls.
 */
#include "Runyard/design/RunyardStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "Runyard/design/Colors.h"

namespace runyard::design {

namespace {

// Dividers between menu entries: plainly visible on the menu background, still quieter than text.
QColor menuDividerColor() { return QColor(98, 98, 103); }

// Works in the largest square centred in the option's rectangle: 20 by 16 gives a box of side 16
// that starts 2 pixels in. The marks are placed as fractions of that side, so they scale with the
// indicator.
void paintIndicator(QPainter* painter, const QStyleOption* option, bool round) {
    const bool enabled = option->state & QStyle::State_Enabled;
    const bool on = option->state & QStyle::State_On;
    const bool partial = option->state & QStyle::State_NoChange;
    const bool sunken = option->state & QStyle::State_Sunken;
    const qreal side = qMin(option->rect.width(), option->rect.height());
    const QRectF box(option->rect.x() + (option->rect.width() - side) / 2.0,
                     option->rect.y() + (option->rect.height() - side) / 2.0, side, side);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Opacity applies to everything painted after it, so fill, outline and mark fade together; the
    // restore at the end undoes it.
    if (!enabled) painter->setOpacity(0.45);
    QPainterPath shape;
    // The off-state outline is 1.5 wide and centred on this path, so insetting by half of that,
    // 0.75, keeps its outer edge within the box.
    const QRectF inner = box.adjusted(0.75, 0.75, -0.75, -0.75);
    if (round)
        shape.addEllipse(inner);
    else
        shape.addRoundedRect(inner, 3.5, 3.5);

    if (on || partial) {
        painter->fillPath(shape, sunken ? Color::accentBlue().darker(115) : Color::accentBlue());
        // An eighth of the side, but at least 1.6: side 16 gives a width of 2, while side 12 would
        // give 1.5 and is raised to 1.6.
        QPen mark(Qt::white, qMax(1.6, side / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(mark);
        painter->setBrush(Qt::NoBrush);
        // Tested before partial, so a radio button shows its dot in either state. The dot is
        // filled, not stroked, hence no pen.
        if (round) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::white);
            painter->drawEllipse(box.center(), side / 5.5, side / 5.5);
        } else if (partial) {
            painter->drawLine(QPointF(box.left() + side * 0.28, box.center().y()),
                              QPointF(box.right() - side * 0.28, box.center().y()));
        } else {
            // The tick's start, low corner and tip: on a side of 100 they are (24, 52), (43, 70)
            // and (77, 31), with y growing downwards.
            const QPointF points[] = {{box.left() + side * 0.24, box.top() + side * 0.52},
                                      {box.left() + side * 0.43, box.top() + side * 0.70},
                                      {box.left() + side * 0.77, box.top() + side * 0.31}};
            painter->drawPolyline(points, 3);
        }
    } else {
        painter->fillPath(shape, sunken ? Color::buttonBackground() : Color::controlBackground());
        painter->setPen(QPen(RunyardStyle::indicatorOutline(), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(shape);
    }
    painter->restore();
}

} // namespace

// The proxy style takes ownership of the Fusion style created here.
RunyardStyle::RunyardStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QColor RunyardStyle::indicatorOutline() { return Color::systemGray(); }

void RunyardStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    switch (element) {
    case PE_IndicatorCheckBox: paintIndicator(painter, option, false); return;
    case PE_IndicatorRadioButton: paintIndicator(painter, option, true); return;
    case PE_FrameFocusRect:
        // The focus ring (drawn around the whole control) shows focus; no second mark inside it.
        return;
    default: break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void RunyardStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (element == CE_FocusFrame) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Color::accentBlue(), focusRingWidth));
        painter->setBrush(Qt::NoBrush);
        // Half the pen width, 1 for a ring of 2, keeps the whole stroke inside the frame's
        // rectangle.
        const qreal inset = focusRingWidth / 2.0;
        painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), 7, 7);
        painter->restore();
        return;
    }
    if (element == CE_Splitter) {
        // A divider is one thin rule along the handle's middle, no grip: the handle keeps its width for
        // the pointer, and nothing is drawn where it meets a neighbour's text.
        const QRect rect = option->rect;
        const bool sideBySide = option->state & State_Horizontal; // a vertical rule between two columns
        if (sideBySide)
            painter->fillRect(QRect(rect.center().x(), rect.top(), 1, rect.height()), Color::separator());
        else
            painter->fillRect(QRect(rect.left(), rect.center().y(), rect.width(), 1), Color::separator());
        return;
    }
    if (element == CE_MenuItem) {
        // The cast yields null for an option of another type, which then goes to the base style.
        // So does a separator with text, since the bare rule drawn here would drop its title.
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            item && item->menuItemType == QStyleOptionMenuItem::Separator && item->text.isEmpty()) {
            const QRect rect = item->rect;
            const int y = rect.center().y();
            painter->fillRect(QRect(rect.left() + 6, y, rect.width() - 12, 1), menuDividerColor());
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int RunyardStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_FocusFrameHMargin:
    // With a margin of 3 and a ring 2 wide drawn at the frame's outer edge, 1 pixel stays free
    // between control and ring.
    case PM_FocusFrameVMargin: return focusRingMargin;
    default: break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int RunyardStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    switch (hint) {
    // Disabled text is drawn flat in the disabled colour, never engraved or dithered.
    case SH_EtchDisabledText:
    case SH_DitherDisabledText: return 0;
    default: break;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace runyard::design
