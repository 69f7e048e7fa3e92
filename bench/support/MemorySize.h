#pragma once
// The sizes the benchmarks report: this process's resident memory now and at its peak, and files on
// disk, with megabytes for printing. Read from /proc alone, so that a bare program can use it and stay
// bare.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace runyard::bench {

inline double megabytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

// What this process holds resident now; 0 where it cannot be read.
inline uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * uint64_t(::sysconf(_SC_PAGESIZE));
}
inline long residentKb() {
    return long(residentBytes() / 1024);
}

// The most this process has held resident since it started (VmHWM); 0 where it cannot be read.
inline uint64_t peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return 0;
}

// The size of a file; 0 for one that is not there.
inline uint64_t fileBytes(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : uint64_t(size);
}

} // namespace runyard::bench
