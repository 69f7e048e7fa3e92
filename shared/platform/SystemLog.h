#pragma once
// The system log: syslog(3) with ident "com.zorvane.runyard", each message prefixed with its category.
// What receives the messages can be replaced, so that tests can see what would be logged.
#include <functional>
#include <string_view>

namespace runyard::platform {

enum class SystemLogLevel { info, warning, error };

// One message to the system log.
void systemLog(std::string_view category, std::string_view message,
               SystemLogLevel level = SystemLogLevel::info);

// Receives what systemLog() is given instead of syslog(3); an empty sink restores syslog(3). Returns
// the sink it replaces. Safe on any thread.
using SystemLogSink = std::function<void(std::string_view category, std::string_view message, SystemLogLevel level)>;
SystemLogSink replaceSystemLogSink(SystemLogSink sink);

} // namespace runyard::platform
