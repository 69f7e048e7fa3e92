/*
 * Restores a minimised window before raising and activating it, since raising alone would leave it
 * minimised; null is ignored.
 */
#include "Runyard/app/ActivationPolicy.h"

#include <QWidget>

namespace runyard::activation {

void prepareForWindowPresentation(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace runyard::activation
