#pragma once
// One QCoreApplication per test process, an isolated HOME/XDG tree, and a PATH of fake programs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/TempEnvironment.h"

namespace runyard::test {

inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "app_catalogue_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
inline bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

class AppCatalogueTest : public ::testing::Test {
  protected:
    AppCatalogueTest() {
        application();
        env.set("PATH", binDir().string());
        std::filesystem::create_directories(binDir());
    }
    std::filesystem::path binDir() const { return env.root() / "bin"; }
    std::filesystem::path settingsFile() const { return env.configHome() / "com.zorvane.Runyard.json"; }
    // An executable program called `name` on the test's PATH.
    std::filesystem::path installProgram(const std::string& name) {
        auto path = writeFile(binDir() / name, "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    TempEnvironment env;
};

} // namespace runyard::test
