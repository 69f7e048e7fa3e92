#include "shared/platform/SystemLog.h"

#include <syslog.h>

#include <string>

namespace runyard::platform {

void systemLog(std::string_view category, std::string_view message) {
    std::string text = "[" + std::string(category) + "] " + std::string(message);
    openlog("com.zorvane.runyard", LOG_PID, LOG_USER);
    syslog(LOG_NOTICE, "%s", text.c_str());
    closelog();
}

} // namespace runyard::platform
