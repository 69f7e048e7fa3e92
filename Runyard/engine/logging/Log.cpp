/*
 * Routes the app's log lines through Qt's message system to the system log and, by level, to a
 * stream. The three writing functions turn a line into an info, warning or debug message; Qt
 * passes it to handle, which picks the stream and level from that type. Fetching a category
 * installs the handler first, so a line logged through one of these categories cannot miss it.
 * Failures from shared code enter through the diagnostic sink and leave by toOutput.
 */
#include "Runyard/engine/logging/Log.h"

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "shared/platform/Diagnostics.h"
#include "shared/platform/SystemLog.h"

namespace runyard::log {

namespace {

constexpr std::string_view prefix = "runyard.";

QtMessageHandler previousHandler = nullptr;

// The level says where a message goes besides the system log: debug nowhere else, information to
// standard output, warnings and worse to standard error.
void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const char* name = context.category;
    // A null name or one outside the prefix belongs to Qt or another library and goes to the
    // handler that was there before ours.
    if (!name || std::strncmp(name, prefix.data(), prefix.size()) != 0) {
        if (previousHandler) previousHandler(type, context, message);
        return;
    }
    const QByteArray line = message.toUtf8();
    FILE* stream = type == QtDebugMsg ? nullptr : type == QtInfoMsg ? stdout : stderr;
    if (stream) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stream);
        std::fputc('\n', stream);
        // Flushed per line, so that it appears at once even when the stream is buffered into a
        // file or pipe.
        std::fflush(stream);
    }
    // Critical and fatal messages fall through to error; debug shares the info level.
    const platform::SystemLogLevel level = type == QtWarningMsg   ? platform::SystemLogLevel::warning
                                           : type == QtInfoMsg || type == QtDebugMsg ? platform::SystemLogLevel::info
                                                                                    : platform::SystemLogLevel::error;
    // Skips the eight characters of the prefix: "runyard.Engine" is logged under "Engine".
    platform::systemLog(name + prefix.size(), std::string_view(line.constData(), size_t(line.size())), level);
}

} // namespace

// The category of a shared area's failures: the one named after it, else the app's.
const QLoggingCategory& categoryOf(std::string_view area);

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        previousHandler = qInstallMessageHandler(handle);
        // The shared code's failures take the same path as the app's own.
        platform::replaceDiagnosticSink(
            [](std::string_view area, std::string_view line) { toOutput(categoryOf(area), line); });
    });
}

// The static category is built on the first call and keeps its address, so the returned reference
// stays valid. Later calls repeat installHandler, which then does nothing.
#define RUNYARD_LOG_CATEGORY(function, name)                                                                   \
    const QLoggingCategory& function() {                                                                       \
        static const QLoggingCategory category(name);                                                          \
        installHandler();                                                                                      \
        return category;                                                                                       \
    }

RUNYARD_LOG_CATEGORY(app, "runyard.App")
RUNYARD_LOG_CATEGORY(catalogue, "runyard.Catalogue")
RUNYARD_LOG_CATEGORY(settings, "runyard.Settings")
RUNYARD_LOG_CATEGORY(registry, "runyard.Registry")
RUNYARD_LOG_CATEGORY(engine, "runyard.Engine")
RUNYARD_LOG_CATEGORY(terminals, "runyard.Terminals")
RUNYARD_LOG_CATEGORY(updates, "runyard.Updates")
RUNYARD_LOG_CATEGORY(menuBar, "runyard.MenuBar")

#undef RUNYARD_LOG_CATEGORY

const QLoggingCategory& categoryOf(std::string_view area) {
    // The app category is left out because it is the fallback: "Engine" matches engine(), while
    // "App" or an unknown area ends at app(). The match is case-sensitive.
    for (auto category : {&catalogue, &settings, &registry, &engine, &terminals, &updates, &menuBar}) {
        const char* name = category().categoryName();
        if (std::string_view(name).substr(prefix.size()) == area) return category();
    }
    return app();
}

void toOutput(const QLoggingCategory& category, std::string_view line) {
    // Logging rules can switch the level off, which drops the line from the system log too.
    // Without noquote, QDebug would put the string in quotes and escape it.
    if (category.isInfoEnabled()) QMessageLogger().info(category).noquote() << QString::fromUtf8(line.data(), qsizetype(line.size()));
}

void toError(const QLoggingCategory& category, std::string_view line) {
    if (category.isWarningEnabled())
        QMessageLogger().warning(category).noquote() << QString::fromUtf8(line.data(), qsizetype(line.size()));
}

void systemOnly(const QLoggingCategory& category, std::string_view line) {
    // The debug type is what makes handle choose no stream.
    if (category.isDebugEnabled()) QMessageLogger().debug(category).noquote() << QString::fromUtf8(line.data(), qsizetype(line.size()));
}

} // namespace runyard::log
