#pragma once
// The outside effects the windows use, in one place. The app installs the system ones at start-up;
// a test installs recording fakes before it builds a view. Views read them when they act, not when
// they are built.
#include "Runyard/services/Clipboard.h"
#include "Runyard/services/DialogService.h"
#include "Runyard/services/ExternalLauncher.h"

namespace runyard::ui {

struct UiServices {
    Clipboard* clipboard = nullptr;
    DialogService* dialogs = nullptr;
    ExternalLauncher* launcher = nullptr;
};

// The services in use; the system ones unless others were installed.
UiServices& uiServices();
// Installs other services (tests); pass a default-made value to go back to the system ones.
void setUiServices(const UiServices& services);

} // namespace runyard::ui
