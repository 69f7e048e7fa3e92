#pragma once
// The icon of a terminal choice: its desktop entry's theme icon (or icon file), else the program's
// name in the icon theme; a null icon when none is found.
#include <QIcon>

#include "Runyard/engine/settings/TerminalTypes.h"

namespace runyard {

QIcon terminalIcon(const TerminalChoice& choice);

} // namespace runyard
