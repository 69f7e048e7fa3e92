#pragma once
// Timings taken again and again, summed up as their median and their worst, and printed one line each
// beside their goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace runyard::bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Summary {
    double median = 0, worst = 0;
};

inline Summary summarize(std::vector<double> samples) {
    if (samples.empty()) return {};
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

// "<what> median <ms> ms  worst <ms> ms  (goal <goal>)", the name padded to `nameWidth`.
inline void report(const char* what, const Summary& summary, const char* goal, int nameWidth = 58) {
    std::printf("%-*s median %8.3f ms  worst %8.3f ms  (goal %s)\n", nameWidth, what, summary.median, summary.worst,
                goal);
}

} // namespace runyard::bench
