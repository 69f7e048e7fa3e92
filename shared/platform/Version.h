#pragma once
#include <string>

namespace runyard::platform {

// The version the build was configured with (RUNYARD_VERSION); empty for a development build.
std::string runyardVersion();

} // namespace runyard::platform
