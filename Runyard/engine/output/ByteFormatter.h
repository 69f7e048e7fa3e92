#pragma once
// The one formatter of byte counts in the app (memory use in the sidebar header, the detail pane and
// the menu bar): memory style (units of 1024), kilobytes, megabytes or gigabytes only.
#include <cstdint>
#include <string>

namespace runyard {

class ByteFormatter {
  public:
    // "312 KB", "1.5 MB", "2.25 GB": the largest unit in which the value is at least 1, kilobytes
    // without decimals, megabytes with one and gigabytes with two, trailing zeros dropped. A value
    // below one kilobyte shows as "1 KB"; 0 gives an empty text (callers show nothing then).
    static std::string memoryString(uint64_t bytes);
};

} // namespace runyard
