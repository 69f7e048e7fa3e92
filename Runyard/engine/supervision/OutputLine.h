#pragma once
// One line of a live entry's in-memory output.
#include <string>

#include "shared/platform/Dates.h"
#include "shared/platform/Uuid.h"

namespace runyard {

struct OutputLine {
    platform::Uuid id;             // a new random identifier per line
    platform::Timestamp timestamp; // when the line was appended
    std::string text;              // UTF-8, without its line break
    bool isError = false;          // standard error, or an error line written by the engine

    bool operator==(const OutputLine&) const = default;
};

} // namespace runyard
