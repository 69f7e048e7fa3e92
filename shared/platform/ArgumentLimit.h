#pragma once
// What to tell the user when the system refuses to start a program because its arguments and
// environment are too large (E2BIG): which limit was passed, and by how much.
#include <string>
#include <vector>

namespace runyard::platform {

// The longest single argument or environment entry the kernel takes, in bytes (MAX_ARG_STRLEN).
size_t singleArgumentLimit();
// The most that arguments and environment together may take, in bytes (sysconf(_SC_ARG_MAX)).
size_t argumentSpaceLimit();

// "The command is too long to run: …", naming the limit that `arguments` and `environment` go over.
std::string argumentLimitMessage(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment);

} // namespace runyard::platform
