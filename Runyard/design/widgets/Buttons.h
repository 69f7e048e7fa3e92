#pragma once
// Every button class of the design system.
#include "Runyard/design/widgets/SearchNavButton.h"
#include "Runyard/design/widgets/SearchToggleButton.h"
#include "Runyard/design/widgets/StyledButton.h"
