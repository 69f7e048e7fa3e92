#include "shared/platform/Diagnostics.h"

#include <iostream>
#include <mutex>

namespace runyard::platform {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

DiagnosticSink& currentSink() {
    static DiagnosticSink sink;
    return sink;
}

} // namespace

void reportFailure(std::string_view area, std::string_view line) {
    DiagnosticSink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    if (sink) {
        sink(area, line);
        return;
    }
    std::cout << line << std::endl;
}

DiagnosticSink replaceDiagnosticSink(DiagnosticSink sink) {
    std::lock_guard lock(sinkMutex());
    DiagnosticSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace runyard::platform
