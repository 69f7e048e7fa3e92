/*
 * Hands each failure line to one process-wide sink, copied out before the call, and falls back to
 * standard output while that sink is empty.
 */
#include "shared/platform/Diagnostics.h"

#include <iostream>

#include "shared/platform/ReplaceableSink.h"

namespace runyard::platform {

namespace {

ReplaceableSink<DiagnosticSink>& diagnosticSink() {
    // Built on first use, so a failure reported during static initialisation already finds it.
    static ReplaceableSink<DiagnosticSink> sink;
    return sink;
}

} // namespace

void reportFailure(std::string_view area, std::string_view line) {
    if (DiagnosticSink sink = diagnosticSink().current()) {
        sink(area, line);
        return;
    }
    std::cout << line << std::endl;
}

DiagnosticSink replaceDiagnosticSink(DiagnosticSink sink) {
    return diagnosticSink().replace(std::move(sink));
}

} // namespace runyard::platform
