/*
 * Gives out a version text fixed at compile time by a macro.
 */
#include "shared/platform/Version.h"

#ifndef RUNYARD_VERSION_TEXT
#define RUNYARD_VERSION_TEXT ""
#endif

namespace runyard::platform {

std::string runyardVersion() {
    return RUNYARD_VERSION_TEXT;
}

} // namespace runyard::platform
