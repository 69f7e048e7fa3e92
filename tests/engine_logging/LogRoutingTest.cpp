// The one path of the app's diagnostics: each way of writing a line reaches the system log under its
// area and the stream it names; Qt's own categories stay out of the system log.
#include <QLoggingCategory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runyard/engine/logging/Log.h"
#include "shared/platform/Diagnostics.h"
#include "shared/platform/SystemLog.h"

namespace runyard {
namespace {

using Level = platform::SystemLogLevel;

struct Logged {
    std::string category;
    std::string message;
    Level level;
    bool operator==(const Logged&) const = default;
};

// Takes the place of syslog(3) for one test.
class LogRoutingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = platform::replaceSystemLogSink([this](std::string_view category, std::string_view message, Level level) {
            std::lock_guard lock(mutex);
            logged.push_back({std::string(category), std::string(message), level});
        });
    }
    void TearDown() override { platform::replaceSystemLogSink(std::move(previous)); }

    std::vector<Logged> taken() {
        std::lock_guard lock(mutex);
        return logged;
    }

    platform::SystemLogSink previous;
    std::mutex mutex;
    std::vector<Logged> logged;
};

TEST_F(LogRoutingTest, EachWayReachesTheSystemLogAndItsOwnStream) {
    struct Case {
        void (*write)(const QLoggingCategory&, std::string_view);
        const QLoggingCategory& (*category)();
        Logged expected;
        std::string out;
        std::string err;
    };
    const std::string line = "Failed to load data: disk I/O error ⚠️";
    const Case cases[] = {
        {log::toOutput, log::catalogue, {"Catalogue", line, Level::info}, line + "\n", ""},
        {log::toError, log::registry, {"Registry", line, Level::warning}, "", line + "\n"},
        {log::systemOnly, log::menuBar, {"MenuBar", line, Level::info}, "", ""},
        {log::toOutput, log::settings, {"Settings", line, Level::info}, line + "\n", ""},
    };
    for (const Case& c : cases) {
        logged.clear();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        c.write(c.category(), line);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(taken(), std::vector<Logged>{c.expected}) << c.expected.category;
        EXPECT_EQ(out, c.out) << c.expected.category;
        EXPECT_EQ(err, c.err) << c.expected.category;
    }
}

TEST_F(LogRoutingTest, OtherCategoriesAndSwitchedOffLevelsStayOutOfTheSystemLog) {
    log::installHandler();
    testing::internal::CaptureStderr();
    static const QLoggingCategory other("qt.other");
    qCWarning(other) << "not ours";
    QLoggingCategory::setFilterRules(QStringLiteral("runyard.Engine.info=false"));
    log::toOutput(log::engine(), "switched off");
    QLoggingCategory::setFilterRules(QString());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(taken().empty());

    log::toOutput(log::engine(), "switched on again");
    EXPECT_EQ(taken(), (std::vector<Logged>{{"Engine", "switched on again", Level::info}}));
}

// The shared code's failures (which know nothing of Qt) take the category of their area once the app's
// path is in place; an area the app has no category for falls back to the app's.
TEST_F(LogRoutingTest, SharedFailuresTakeTheCategoryOfTheirArea) {
    log::installHandler();
    testing::internal::CaptureStdout();
    platform::reportFailure("Catalogue", "Failed to initialize database: disk I/O error");
    platform::reportFailure("Elsewhere", "odd");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Failed to initialize database: disk I/O error\nodd\n");
    EXPECT_EQ(taken(), (std::vector<Logged>{{"Catalogue", "Failed to initialize database: disk I/O error", Level::info},
                                            {"App", "odd", Level::info}}));
}

} // namespace
} // namespace runyard
