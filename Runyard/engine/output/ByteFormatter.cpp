#include "Runyard/engine/output/ByteFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace runyard {
namespace {

// `value` with up to `decimals` fraction digits, rounded, without trailing zeros.
std::string trimmedNumber(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result(text);
    if (result.find('.') != std::string::npos) {
        while (result.back() == '0')
            result.pop_back();
        if (result.back() == '.') result.pop_back();
    }
    return result;
}

double roundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

std::string ByteFormatter::memoryString(uint64_t bytes) {
    if (bytes == 0) return {};
    constexpr double kilo = 1024.0;
    const double kilobytes = static_cast<double>(bytes) / kilo;
    const double megabytes = kilobytes / kilo;
    const double gigabytes = megabytes / kilo;

    // A value that rounds up to the next unit is shown in that unit ("1 MB", not "1024 KB").
    if (kilobytes < kilo && roundTo(kilobytes, 0) < kilo)
        return trimmedNumber(std::max(1.0, roundTo(kilobytes, 0)), 0) + " KB";
    if (megabytes < kilo && roundTo(megabytes, 1) < kilo)
        return trimmedNumber(roundTo(megabytes, 1), 1) + " MB";
    return trimmedNumber(roundTo(gigabytes, 2), 2) + " GB";
}

} // namespace runyard
