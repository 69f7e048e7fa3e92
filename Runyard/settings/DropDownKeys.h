#pragma once
// Escape in an open drop-down list closes that list and nothing else. Qt's list popup lets the key's
// shortcut check through, so a window's Escape shortcut would fire as the list closes and take the
// whole window with it.
class QWidget;

namespace runyard {

// Applies to every combo box inside `root` that exists now.
void keepEscapeInOpenDropDowns(QWidget* root);

} // namespace runyard
