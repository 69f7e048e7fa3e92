/*
 * Routes each message to the replaceable sink when one is installed, and otherwise to syslog(3).
 * The sink is looked up anew on every call.
 */
#include "shared/platform/SystemLog.h"

#include <syslog.h>

#include <string>

#include "shared/platform/ReplaceableSink.h"

namespace runyard::platform {

namespace {

ReplaceableSink<SystemLogSink>& systemLogSink() {
    static ReplaceableSink<SystemLogSink> sink;
    return sink;
}

int priority(SystemLogLevel level) {
    switch (level) {
    case SystemLogLevel::info: return LOG_INFO;
    case SystemLogLevel::warning: return LOG_WARNING;
    case SystemLogLevel::error: return LOG_ERR;
    }
    // Reached only by a value cast from outside the three enumerators.
    return LOG_NOTICE;
}

} // namespace

void systemLog(std::string_view category, std::string_view message, SystemLogLevel level) {
    if (SystemLogSink sink = systemLogSink().current()) {
        sink(category, message, level);
        return;
    }
    std::string text = "[" + std::string(category) + "] " + std::string(message);
    openlog("com.zorvane.runyard", LOG_PID, LOG_USER);
    // The text goes in as an argument, so a percent sign in a message is not read as a format.
    syslog(priority(level), "%s", text.c_str());
    closelog();
}

SystemLogSink replaceSystemLogSink(SystemLogSink sink) {
    return systemLogSink().replace(std::move(sink));
}

} // namespace runyard::platform
