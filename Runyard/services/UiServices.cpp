/*
 * Holds one process-wide set of service pointers, starting with the system ones.
 */
#include "Runyard/services/UiServices.h"

namespace runyard::ui {

namespace {

UiServices systemServices() {
    // Function statics, so the pointers handed out stay valid between calls.
    static SystemClipboard clipboard;
    static WidgetDialogService dialogs;
    static SystemLauncher launcher;
    return {&clipboard, &dialogs, &launcher};
}

UiServices& current() {
    static UiServices services = systemServices();
    return services;
}

} // namespace

UiServices& uiServices() { return current(); }

void setUiServices(const UiServices& services) {
    const UiServices fallback = systemServices();
    // Each null member falls back separately, so a test can replace just one service. Installed
    // objects are not owned and must outlive their use.
    current() = {services.clipboard ? services.clipboard : fallback.clipboard,
                 services.dialogs ? services.dialogs : fallback.dialogs,
                 services.launcher ? services.launcher : fallback.launcher};
}

} // namespace runyard::ui
