/*
 * Works out the system's limits on program arguments and words the error for a launch that
 * exceeded them. The message function measures both lists and picks which limit to name.
 */
#include "shared/platform/ArgumentLimit.h"

#include <unistd.h>

#include <algorithm>

namespace runyard::platform {

size_t singleArgumentLimit() {
    const long page = sysconf(_SC_PAGESIZE);
    // With 4096-byte pages this gives 131072.
    return 32 * size_t(page > 0 ? page : 4096); // the kernel's MAX_ARG_STRLEN, its terminating NUL included
}

size_t argumentSpaceLimit() {
    const long limit = sysconf(_SC_ARG_MAX);
    return limit > 0 ? size_t(limit) : 131072;
}

std::string argumentLimitMessage(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment) {
    size_t longest = 0, total = 0;
    for (const auto* list : {&arguments, &environment})
        for (const auto& text : *list) {
            // Each string costs its NUL and, in the total, a pointer: "ls" adds 3 + 8 = 11 bytes
            // on a 64-bit system.
            longest = std::max(longest, text.size() + 1);
            total += text.size() + 1 + sizeof(char*);
        }
    // If no single string is too long, the total is blamed without being compared.
    if (longest > singleArgumentLimit())
        return "The command is too long to run: it is " + std::to_string(longest - 1) +
               " bytes, and the system starts no program with an argument longer than " +
               std::to_string(singleArgumentLimit() - 1) + " bytes.";
    return "The command is too long to run: with its environment it takes " + std::to_string(total) +
           " bytes, more than the system's argument limit of " + std::to_string(argumentSpaceLimit()) + " bytes.";
}

} // namespace runyard::platform
