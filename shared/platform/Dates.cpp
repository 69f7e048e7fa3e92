/*
 * Converts between UTC timestamps in milliseconds and two text forms, the stored one and ISO 8601.
 * Formatting splits a timestamp into calendar fields and prints them. Parsing runs the other way:
 * a shared fixed-width reader takes the date and time, the fraction is read next, and the fields
 * are validated before they become a timestamp. Malformed text gives an empty result, not an
 * exception.
 */
#include "shared/platform/Dates.h"

#include <cstdio>

namespace runyard::platform {

using namespace std::chrono;

Timestamp truncateToMilliseconds(system_clock::time_point time) {
    // floor goes toward the past even before 1970, where a plain duration_cast would go toward
    // zero: -0.5 ms becomes -1 ms.
    return floor<milliseconds>(time);
}

Timestamp now() {
    return truncateToMilliseconds(system_clock::now());
}

namespace {

struct Parts {
    int year, month, day, hour, minute, second, millisecond;
};

Parts split(Timestamp time) {
    // Flooring keeps the time of day non-negative: -1 ms splits into 1969-12-31 and 23:59:59.999.
    auto day = floor<days>(time);
    year_month_day ymd(day);
    hh_mm_ss<milliseconds> tod(time - day);
    return {int(ymd.year()),
            int(unsigned(ymd.month())),
            int(unsigned(ymd.day())),
            int(tod.hours().count()),
            int(tod.minutes().count()),
            int(tod.seconds().count()),
            int(tod.subseconds().count())};
}

std::optional<Timestamp> make(int y, int mo, int d, int h, int mi, int s, int ms) {
    // Second 60 is let through for leap seconds and rolls over in the sum below: 23:59:60 becomes
    // 00:00:00 of the next day.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60 ||
        ms < 0 || ms > 999)
        return std::nullopt;
    year_month_day ymd{year(y), month(unsigned(mo)), day(unsigned(d))};
    // Catches days the month lacks, such as February 30, which pass the range test above.
    if (!ymd.ok()) return std::nullopt;
    return sys_days(ymd) + hours(h) + minutes(mi) + seconds(s) + milliseconds(ms);
}

// Reads exactly `count` ASCII digits, so signs and spaces fail. On failure `out` may hold a
// partial value.
bool digits(std::string_view text, size_t pos, size_t count, int& out) {
    if (pos + count > text.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// "yyyy-MM-dd?HH:mm:ss" with `separator` between date and time; fills the fields and returns true.
bool parseDateTime(std::string_view text, char separator, int f[6]) {
    // The length test comes first, so the direct reads of the separators stay in bounds.
    return text.size() >= 19 && digits(text, 0, 4, f[0]) && text[4] == '-' && digits(text, 5, 2, f[1]) &&
           text[7] == '-' && digits(text, 8, 2, f[2]) && text[10] == separator && digits(text, 11, 2, f[3]) &&
           text[13] == ':' && digits(text, 14, 2, f[4]) && text[16] == ':' && digits(text, 17, 2, f[5]);
}

// Reads ".d{1,9}" at pos as milliseconds (truncated); advances pos.
int fraction(std::string_view text, size_t& pos) {
    if (pos >= text.size() || text[pos] != '.') return 0;
    ++pos;
    int ms = 0, count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Digits past the third are consumed but dropped, and shorter fractions are padded below:
        // ".5" gives 500 and ".123456" gives 123.
        if (count < 3) ms = ms * 10 + (text[pos] - '0');
        ++count;
        ++pos;
    }
    while (count < 3) {
        ms *= 10;
        ++count;
    }
    return ms;
}

} // namespace

std::string formatStoredDate(Timestamp time) {
    Parts p = split(time);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second, p.millisecond);
    return buffer;
}

std::optional<Timestamp> parseStoredDate(std::string_view text) {
    int f[6];
    if (!parseDateTime(text, ' ', f)) return std::nullopt;
    size_t pos = 19;
    int ms = fraction(text, pos);
    // Anything left after the fraction, such as a zone suffix, makes the text malformed.
    if (pos != text.size()) return std::nullopt;
    return make(f[0], f[1], f[2], f[3], f[4], f[5], ms);
}

std::string formatIso8601(Timestamp time) {
    Parts p = split(time);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return buffer;
}

std::optional<Timestamp> parseIso8601(std::string_view text) {
    int f[6];
    if (!parseDateTime(text, 'T', f)) return std::nullopt;
    size_t pos = 19;
    int ms = fraction(text, pos);
    auto base = make(f[0], f[1], f[2], f[3], f[4], f[5], ms);
    if (!base) return std::nullopt;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z') && pos + 1 == text.size()) return base;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos] == '+' ? 1 : -1;
        int hh = 0, mm = 0;
        if (!digits(text, pos + 1, 2, hh)) return std::nullopt;
        size_t next = pos + 3;
        // The colon is optional, so "+0530" and "+05:30" read the same.
        if (next < text.size() && text[next] == ':') ++next;
        if (!digits(text, next, 2, mm) || next + 2 != text.size()) return std::nullopt;
        // The offset is how far local time is ahead of UTC, so it is subtracted: 12:00+02:00 is
        // 10:00 UTC.
        return *base - sign * (hours(hh) + minutes(mm));
    }
    // Text with no zone at all ends here, as local time is never assumed.
    return std::nullopt;
}

int64_t unixSeconds(Timestamp time) {
    // Times before 1970 round down as well: -1 ms gives -1, not 0.
    return floor<seconds>(time).time_since_epoch().count();
}

} // namespace runyard::platform
