#pragma once
// Plain stand-ins for every view, for measuring and testing the shell alone: labelled panes, a palette
// overlay that Escape closes, an editor dialog with a Cancel button and a settings window that Escape
// closes.
#include "Runyard/app/ViewFactories.h"

namespace runyard {

ViewFactories placeholderViews();

} // namespace runyard
