#pragma once
#include <string_view>

namespace runyard::platform {

// One message to the system log, ident "com.zorvane.runyard", prefixed with its category.
void systemLog(std::string_view category, std::string_view message);

} // namespace runyard::platform
