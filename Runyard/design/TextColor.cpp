/*
 * Changes three text roles in a copy of the widget's palette and sets it back, leaving its other
 * colours alone.
 */
#include "Runyard/design/TextColor.h"

#include <QPalette>
#include <QWidget>

namespace runyard::design {

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

} // namespace runyard::design
