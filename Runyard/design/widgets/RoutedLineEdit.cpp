/*
 * Intercepts key events in event(), before QLineEdit handles them. Qt sends a ShortcutOverride
 * ahead of the KeyPress: accepting the first claims the key for this field, and the second carries
 * out the action. A key is normalised, looked up in the routed list and offered to the router; if
 * unmatched or refused it goes on to QLineEdit, except for Tab.
 */
#include "Runyard/design/widgets/RoutedLineEdit.h"

#include <QKeyEvent>

namespace runyard::design {

bool RoutedKey::matches(int normalisedKey, Qt::KeyboardModifiers modifiers) const {
    // The route's own key is normalised here, but the argument must already be, as routes()
    // ensures.
    if (RoutedLineEdit::normalisedKey(key) != normalisedKey) return false;
    // Shift and Alt play no part in the match; a router that cares must check the modifiers it
    // receives.
    const bool controlHeld = modifiers.testFlag(Qt::ControlModifier);
    switch (control) {
    case Control::Any: return true;
    case Control::Held: return controlHeld;
    case Control::NotHeld: return !controlHeld;
    }
    return false;
}

RoutedLineEdit::RoutedLineEdit(QWidget* parent) : QLineEdit(parent) {}

void RoutedLineEdit::setRoutedKeys(std::vector<RoutedKey> keys) { routedKeys_ = std::move(keys); }

void RoutedLineEdit::setKeyRouter(KeyRouter router) { router_ = std::move(router); }

int RoutedLineEdit::normalisedKey(int key) { return key == Qt::Key_Enter ? int(Qt::Key_Return) : key; }

bool RoutedLineEdit::routes(int key, Qt::KeyboardModifiers modifiers) const {
    const int normalised = normalisedKey(key);
    for (const RoutedKey& routed : routedKeys_)
        if (routed.matches(normalised, modifiers)) return true;
    return false;
}

bool RoutedLineEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = normalisedKey(keyEvent->key());
        const Qt::KeyboardModifiers modifiers = keyEvent->modifiers() & ~Qt::KeypadModifier;
        const bool isTab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        if (routes(key, modifiers)) {
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            // The router is tested first because calling an empty std::function throws.
            if (router_ && router_(key, modifiers)) {
                event->accept();
                return true;
            }
        }
        if (isTab) {
            // Never a focus move; an unrouted or unhandled Tab is dropped here rather than passed on
            // to a parent that would move the focus.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

// Also refuses focus moves that are requested without passing through the key handling above.
bool RoutedLineEdit::focusNextPrevChild(bool) { return false; }

} // namespace runyard::design
