// How `logs` writes one captured line: the compact JSON written field by field must be exactly what the
// JSON library's object gives, and the times made once a second must be those of every line's own second.
#include <time.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runyard-cli/commands/LogsCommand.h"

namespace runyard::cli {
namespace {

using namespace std::chrono_literals;

TEST(LogLineFormat, JsonWrittenFieldByFieldEqualsTheLibraryObjectOnTrickyLines) {
    const std::vector<std::string> texts{
        "",
        "plain text 123",
        "quotes \" and 'single' and backslashes \\ \\\\ and slashes / //",
        std::string("controls \x01\x02\x1f \b\f\n\r\t and DEL \x7f and NUL ") + '\0' + " inside",
        "ANSI \x1b[31mred\x1b[0m \x1b[1;4mbold\x1b[m, a title \x1b]0;title\x07 and a lone ESC \x1b",
        "C1 control \xc2\x9b" "31m and NEL \xc2\x85",
        "invalid: \xff \xfe, cut \xe2\x80, overlong \xc0\xaf, surrogate \xed\xa0\x80, stray \x80\x80",
        "cut at the end \xf0\x9f\x98",
        "accents \xc3\xa9\xc3\xa0, CJK \xe4\xb8\xad\xe6\x96\x87, emoji \xf0\x9f\x98\x80, BOM \xef\xbb\xbf",
        "a line separator \xe2\x80\xa8 and a paragraph separator \xe2\x80\xa9",
        std::string(5000, 'x') + "\"" + std::string(3000, '/'),
    };
    const std::vector<int64_t> seqs{1, 0, -5, 42, INT64_MAX, INT64_MIN, 100000};
    const std::vector<std::string> streams{"out", "err", "sys", "", "odd \"stream\""};
    // Times within one second, across seconds, and back again, so that dates made once a second are
    // made again whenever the second changes.
    const Timestamp base = platform::Timestamp{} + 1766016000s;
    const std::vector<Timestamp> times{base,        base + 1ms,    base + 999ms, base + 1000ms, base + 1001ms,
                                       base - 1ms,  base,          base + 86400s, Timestamp{},  base - 86400s * 400};
    LogsOptions options;
    options.json = true;
    size_t n = 0;
    for (const auto& text : texts)
        for (const auto& stream : streams) {
            const OutputLineRecord line{"RUN", seqs[n % seqs.size()], times[n % times.size()], stream, text};
            ++n;
            std::string written;
            appendLogLine(written, OutputLineView::of(line), options);
            EXPECT_EQ(written, encodeJson(logLineJson(line), JsonStyle{false, false}))
                << "seq " << line.seq << ", stream " << stream << ", text " << text.substr(0, 80);
            EXPECT_EQ(formatLogLine(line, options), written);
        }
}

TEST(LogLineFormat, TheClockOfEachLineIsItsOwnSecondWhenSecondsRepeatOrGoBack) {
    const Timestamp base = platform::now();
    for (const Timestamp time : {base, base + 1ms, base + 999ms, base + 1s, base + 1s + 500ms, base - 1s, base,
                                 base + 3600s, base + 3600s + 1ms, base}) {
        const time_t seconds = static_cast<time_t>(platform::unixSeconds(time));
        tm local{};
        localtime_r(&seconds, &local);
        char expected[16];
        std::strftime(expected, sizeof expected, "%H:%M:%S", &local);
        EXPECT_EQ(localClockTime(time), expected);
    }
}

} // namespace
} // namespace runyard::cli
