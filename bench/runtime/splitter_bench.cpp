// Line splitter speed over 100 MB of mixed CR / LF / CR LF text with some invalid UTF-8, fed in 64 KiB
// chunks, against counting the same lines with memchr. Two texts: log-like output (mostly ASCII with
// colour codes, now and then an accented word, a check mark or an emoji) and a dense one in which every
// third word is non-ASCII.
// Run: runtime_splitter_bench [megabytes, default 100]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shared/runtime/OutputLineSplitter.h"

using namespace runyard;
using Clock = std::chrono::steady_clock;

namespace {

// Lines of 20 to 160 bytes ending in LF (half), CR LF or CR; one line in 40 holds invalid UTF-8.
// `nonAsciiEvery`: one word in that many is non-ASCII.
std::string makeText(size_t bytes, unsigned nonAsciiEvery) {
    std::mt19937 random(42);
    const std::vector<const char*> ascii = {
        "GET",     "/api/items", "200",  "ok",   "\x1b[32mready\x1b[0m",  "worker=3", "took",
        "12ms",    "compiled",   "warn", "POST", "src/main.cpp:42",       "/health",  "user=17",
        "modules", "webpack",    "hit",  "in",   "\x1b[1;33mWARN\x1b[0m", "cache"};
    const std::vector<const char*> other = {"caf\xC3\xA9", "\xE2\x9C\x93", "\xF0\x9F\x9A\x80", "\xE2\x80\x94",
                                            "na\xC3\xAFve"};
    std::string text;
    text.reserve(bytes + 256);
    while (text.size() < bytes) {
        size_t length = 20 + random() % 140;
        size_t start = text.size();
        while (text.size() - start < length) {
            text += random() % nonAsciiEvery == 0 ? other[random() % other.size()]
                                                  : ascii[random() % ascii.size()];
            text += ' ';
        }
        if (random() % 40 == 0) text += "\xFF\xC3(bad)";
        switch (random() % 4) {
        case 0:
            text += "\r\n";
            break;
        case 1:
            text += '\r';
            break;
        default:
            text += '\n';
        }
    }
    return text;
}

template <class F> double bestMegabytesPerSecond(size_t size, F&& run) {
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        auto start = Clock::now();
        run();
        double s = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, static_cast<double>(size) / 1e6 / s);
    }
    return best;
}

void measure(const char* name, const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    constexpr size_t chunk = 65536;
    size_t memchrLines = 0;
    double memchrRate = bestMegabytesPerSecond(text.size(), [&] {
        memchrLines = 0;
        for (size_t at = 0; at < text.size(); at += chunk) {
            const char* p = text.data() + at;
            const char* end = text.data() + std::min(text.size(), at + chunk);
            while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
                ++memchrLines;
                ++p;
            }
        }
    });
    size_t feedLines = 0;
    double feedRate = bestMegabytesPerSecond(text.size(), [&] {
        OutputLineSplitter splitter;
        feedLines = 0;
        for (size_t at = 0; at < text.size(); at += chunk)
            feedLines += splitter.feed(std::span(bytes + at, std::min(chunk, text.size() - at))).size();
    });
    size_t eachLines = 0;
    double eachRate = bestMegabytesPerSecond(text.size(), [&] {
        OutputLineSplitter splitter;
        eachLines = 0;
        for (size_t at = 0; at < text.size(); at += chunk)
            splitter.feedEach(std::span(bytes + at, std::min(chunk, text.size() - at)),
                              [&](std::string_view) { ++eachLines; });
    });
    std::printf("%s (%zu bytes, %zu lines)\n", name, text.size(), feedLines);
    std::printf("  memchr LF count:            %7.0f MB/s (%zu LF)\n", memchrRate, memchrLines);
    std::printf("  feed (vector of strings):   %7.0f MB/s = %3.0f%% of memchr\n", feedRate,
                100 * feedRate / memchrRate);
    std::printf("  feedEach (views, no copy):  %7.0f MB/s = %3.0f%% of memchr\n", eachRate,
                100 * eachRate / memchrRate);
    if (eachLines != feedLines) std::printf("  line counts differ: %zu\n", eachLines);
}

} // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 100;
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    measure("log-like text", makeText(megabytes * 1000 * 1000, 40));
    measure("dense non-ASCII text", makeText(megabytes * 1000 * 1000, 3));
    return 0;
}
