#pragma once
#include "Runyard/design/widgets/StyledButton.h"
