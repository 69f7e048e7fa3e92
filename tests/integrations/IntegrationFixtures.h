#pragma once
// Helpers of the integration tests: executables written into a temporary PATH folder, desktop entries
// in a private XDG data folder, and waiting for files that another process writes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/stat.h>

#include "Runyard/integrations/InstallError.h"
#include "tests/support/TempEnvironment.h"

namespace runyard::testing {

namespace fs = std::filesystem;

using test::writeExecutable;

// A temporary environment whose PATH is a private bin folder followed by the system folders, with its
// own folders for desktop entries and caches.
struct TerminalEnvironment {
    test::TempEnvironment env;
    fs::path bin = env.root() / "bin";
    fs::path applications = env.root() / "share" / "applications";

    TerminalEnvironment() {
        fs::create_directories(bin);
        fs::create_directories(applications);
        env.set("PATH", bin.string() + ":/usr/bin:/bin");
        env.set("XDG_DATA_DIRS", (env.root() / "share").string());
        env.set("XDG_CACHE_HOME", (env.root() / "cache").string());
        env.set("SHELL", "/bin/bash");
    }

    // A program that records its arguments (one a line) and working directory in <name>.log.
    fs::path recordingProgram(const std::string& name) {
        fs::path log = env.root() / (name + ".log");
        return writeExecutable(bin / name, "pwd > '" + log.string() + ".tmp'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                               log.string() + ".tmp'; done\nmv '" + log.string() + ".tmp' '" +
                                               log.string() + "'\n");
    }
    fs::path logOf(const std::string& name) const { return env.root() / (name + ".log"); }

    fs::path desktopEntry(const std::string& id, const std::string& body) {
        return test::writeFile(applications / (id + ".desktop"), "[Desktop Entry]\nType=Application\n" + body);
    }
};

// Waits (processing events) until the file exists; false after the deadline.
inline bool waitForFile(const fs::path& file, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!fs::exists(file)) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

// The message of the InstallError that `action` throws; empty when it throws none.
inline std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const InstallError& error) {
        return error.what();
    }
    return {};
}

} // namespace runyard::testing
