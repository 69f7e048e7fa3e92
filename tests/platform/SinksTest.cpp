#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shared/platform/Diagnostics.h"
#include "shared/platform/SystemLog.h"

using namespace runyard::platform;

namespace {

// Runs `statement` on a thread of its own and reports whether it finished: a statement that waits on
// itself fails the test instead of hanging the suite. The thread is left behind when it never ends.
bool finishes(std::function<void()> statement) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([statement = std::move(statement), done] {
        statement();
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

} // namespace

// A sink may send a message of its own through the path that called it (the app's diagnostics sink
// writes to the system log, whose sink may report a failure): it is called outside the lock.
TEST(Sinks, ASinkThatSendsAgainIsCalledAgain) {
    std::vector<std::string> logged;
    SystemLogSink previousLog = replaceSystemLogSink([&](std::string_view category, std::string_view message,
                                                         SystemLogLevel) {
        logged.push_back(std::string(category) + ": " + std::string(message));
        if (category == "Outer") systemLog("Inner", "from the sink");
    });
    std::vector<std::string> reported;
    DiagnosticSink previousDiagnostics = replaceDiagnosticSink([&](std::string_view area, std::string_view line) {
        reported.push_back(std::string(area) + ": " + std::string(line));
        if (area == "Outer") reportFailure("Inner", "from the sink");
    });

    ASSERT_TRUE(finishes([] { systemLog("Outer", "first"); })) << "systemLog waited on its own sink";
    ASSERT_TRUE(finishes([] { reportFailure("Outer", "first"); })) << "reportFailure waited on its own sink";
    EXPECT_EQ(logged, (std::vector<std::string>{"Outer: first", "Inner: from the sink"}));
    EXPECT_EQ(reported, (std::vector<std::string>{"Outer: first", "Inner: from the sink"}));

    replaceSystemLogSink(std::move(previousLog));
    replaceDiagnosticSink(std::move(previousDiagnostics));
}
