/*
 * Turns the signed distance between two timestamps into a short phrase in the locale's language.
 * The distance is cut to seconds, a table picks the unit, and ICU words the result. Formatters are
 * cached by locale name, and an ICU failure at either stage gives an empty string.
 */
#include "Runyard/palette/RelativeTime.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <string>

namespace runyard::palette {

Clock systemClock() {
    return [] { return platform::now(); };
}

namespace {

// May return null. The map owns the formatters and nothing is erased from it, so a returned
// pointer stays valid.
icu::RelativeDateTimeFormatter* formatterFor(const QLocale& locale) {
    // One formatter per locale, kept for the process (the GUI thread is the only user).
    static std::map<std::string, std::unique_ptr<icu::RelativeDateTimeFormatter>> formatters;
    const std::string name = locale.name().toStdString();
    auto found = formatters.find(name);
    if (found != formatters.end()) return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
        icu::Locale(name.c_str()), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
    // The null is stored as well, so a locale that failed once is not tried again.
    if (U_FAILURE(status)) formatter.reset();
    return formatters.emplace(name, std::move(formatter)).first->second.get();
}

} // namespace

QString relativeTimeText(platform::Timestamp time, platform::Timestamp now, const QLocale& locale) {
    using namespace std::chrono;
    const int64_t seconds = duration_cast<std::chrono::seconds>(time - now).count();
    const int64_t magnitude = seconds < 0 ? -seconds : seconds;
    struct Step {
        int64_t limit;
        int64_t size;
        URelativeDateTimeUnit unit;
    };
    // Limits are exclusive and ascending, and the last one catches whatever is left. 5400 seconds
    // passes 60 and 3600 and stops at 86400: hours, 5400 / 3600 = 1. 364 days is still below the
    // year limit, so it reads as 12 months.
    static constexpr Step steps[] = {
        {60, 1, UDAT_REL_UNIT_SECOND},
        {3600, 60, UDAT_REL_UNIT_MINUTE},
        {86400, 3600, UDAT_REL_UNIT_HOUR},
        {7 * 86400, 86400, UDAT_REL_UNIT_DAY},
        {30 * 86400, 7 * 86400, UDAT_REL_UNIT_WEEK},
        {365 * 86400, 30 * 86400, UDAT_REL_UNIT_MONTH},
        {INT64_MAX, 365 * 86400, UDAT_REL_UNIT_YEAR},
    };
    const Step* step = &steps[0];
    for (const Step& candidate : steps) {
        step = &candidate;
        if (magnitude < candidate.limit) break;
    }
    // Whole units, toward zero; a past time (also now itself) keeps its sign, so it reads "... ago".
    const double units = double(magnitude / step->size);
    const double amount = seconds <= 0 ? -units : units;

    icu::RelativeDateTimeFormatter* formatter = formatterFor(locale);
    if (!formatter) return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    formatter->formatNumeric(amount, step->unit, text, status);
    if (U_FAILURE(status)) return {};
    // ICU and Qt both hold UTF-16, so the buffer needs no conversion; QString copies it before
    // `text` goes away.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace runyard::palette
