#pragma once
// One line of a live entry's in-memory output.
#include <cstddef>
#include <string>

#include "Runyard/engine/supervision/LineText.h"
#include "shared/platform/Dates.h"
#include "shared/platform/Uuid.h"

namespace runyard {

struct OutputLine {
    platform::Uuid id;             // a new random identifier per line
    platform::Timestamp timestamp; // when the line was appended
    LineText text;                 // UTF-8, without its line break
    bool isError = false;          // standard error, or an error line written by the engine

    bool operator==(const OutputLine&) const = default;
};

// What a line counts for in the bounded output buffer: its slot and its text.
inline size_t ringBufferElementBytes(const OutputLine& line) {
    return sizeof(OutputLine) + line.text.size();
}

} // namespace runyard
