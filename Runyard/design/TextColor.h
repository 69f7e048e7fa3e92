#pragma once
// A widget's own text colour, set through its palette so that the style draws it.
#include <QColor>

class QWidget;

namespace runyard::design {

// Sets the colour of `widget`'s text: the roles labels, text fields and buttons draw their text in
// (window text, text and button text), in every colour group.
void setTextColor(QWidget* widget, const QColor& color);

} // namespace runyard::design
