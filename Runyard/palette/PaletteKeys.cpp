/*
 * Turns a key press into a palette action with one switch, and separately lists the keys the
 * search field hands over; both ask for Control with E and Backspace.
 */
#include "Runyard/palette/PaletteKeys.h"

namespace runyard::palette {

PaletteKeyAction paletteKeyAction(int key, Qt::KeyboardModifiers modifiers) {
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    switch (key) {
    // Without Control the answer is none: a plain E belongs to the query text.
    case Qt::Key_E: return control ? PaletteKeyAction::edit : PaletteKeyAction::none;
    // Qt reports Shift+Tab as Key_Backtab, so both cases are needed for them to act alike.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return PaletteKeyAction::edit;
    case Qt::Key_Return:
    case Qt::Key_Enter: return PaletteKeyAction::execute;
    case Qt::Key_Backspace: return control ? PaletteKeyAction::deleteRow : PaletteKeyAction::none;
    case Qt::Key_Escape: return PaletteKeyAction::escape;
    case Qt::Key_Down: return PaletteKeyAction::arrowDown;
    case Qt::Key_Up: return PaletteKeyAction::arrowUp;
    default: return PaletteKeyAction::none;
    }
}

std::vector<design::RoutedKey> paletteRoutedKeys() {
    using design::RoutedKey;
    return {
        {Qt::Key_E, RoutedKey::Control::Held},      {Qt::Key_Tab},  {Qt::Key_Backtab},
        {Qt::Key_Return},                           {Qt::Key_Escape}, {Qt::Key_Down},
        {Qt::Key_Up},                               {Qt::Key_Backspace, RoutedKey::Control::Held},
    };
}

} // namespace runyard::palette
