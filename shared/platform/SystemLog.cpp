#include "shared/platform/SystemLog.h"

#include <syslog.h>

#include <mutex>
#include <string>

namespace runyard::platform {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

SystemLogSink& currentSink() {
    static SystemLogSink sink;
    return sink;
}

int priority(SystemLogLevel level) {
    switch (level) {
    case SystemLogLevel::info: return LOG_INFO;
    case SystemLogLevel::warning: return LOG_WARNING;
    case SystemLogLevel::error: return LOG_ERR;
    }
    return LOG_NOTICE;
}

} // namespace

void systemLog(std::string_view category, std::string_view message, SystemLogLevel level) {
    {
        std::lock_guard lock(sinkMutex());
        if (const SystemLogSink& sink = currentSink()) {
            sink(category, message, level);
            return;
        }
    }
    std::string text = "[" + std::string(category) + "] " + std::string(message);
    openlog("com.zorvane.runyard", LOG_PID, LOG_USER);
    syslog(priority(level), "%s", text.c_str());
    closelog();
}

SystemLogSink replaceSystemLogSink(SystemLogSink sink) {
    std::lock_guard lock(sinkMutex());
    SystemLogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace runyard::platform
