#pragma once
// Failures the shared code carries on from, one line each under the area it concerns ("Catalogue",
// ...). Shared code has no logging of its own: a line goes to standard output unless the program has
// put a sink in its place (the app sends each line along its logging category of that area, to its
// streams and the system log). Safe on any thread.
#include <functional>
#include <string_view>

namespace runyard::platform {

void reportFailure(std::string_view area, std::string_view line);

// Receives what reportFailure() is given instead of standard output; an empty sink restores standard
// output. Returns the sink it replaces.
using DiagnosticSink = std::function<void(std::string_view area, std::string_view line)>;
DiagnosticSink replaceDiagnosticSink(DiagnosticSink sink);

} // namespace runyard::platform
