/*
 * Starts real programs through spawnDetached and SystemLauncher and checks what they received. The
 * started program is a shell script that writes its arguments, folder, process status and open
 * files into a record folder; the test waits for the script's last file, then parses the record
 * and compares it. That wait has to come before any read, because a successful start says nothing
 * about how far the script has got. Starts that must fail go through both entry points, one giving
 * the errno and the other a plain bool.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "Runyard/services/DetachedSpawn.h"
#include "Runyard/services/ExternalLauncher.h"
#include "tests/support/TempEnvironment.h"

namespace runyard {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// getline drops each newline and keeps empty lines, so "a\n\nb\n" gives {"a", "", "b"}. An empty
// argument therefore still counts as an element, and an empty text gives no elements.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// A program that writes down how it was started (its arguments, working directory, /proc stat line
// and open file descriptors) into a folder, and last a "done" file.
struct RecordingProgram {
    // Declared first because the two paths below are initialised from it, in declaration order.
    test::TempEnvironment env;
    fs::path record = env.root() / "record";
    fs::path program = env.root() / "recorder";

    RecordingProgram() {
        // The script's redirections create files but no folders, so the folder has to exist before
        // the program starts.
        fs::create_directories(record);
        const std::string out = record.string();
        // $$ stays the process id of the script's own shell, even inside $(...), so the stat line
        // and descriptors are those of the started program and not of cat or ls. The folder stands
        // in single quotes in the script, so its path must not contain one.
        test::writeExecutable(program, "out='" + out + "'\n"
                                       "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out/args\"\n"
                                       "pwd > \"$out/cwd\"\n"
                                       "cat /proc/$$/stat > \"$out/stat\"\n"
                                       // Listed before any redirection of the shell's own output.
                                       "fds=$(ls -l /proc/$$/fd)\n"
                                       "printf '%s\\n' \"$fds\" > \"$out/fds\"\n"
                                       ": > \"$out/done\"\n");
    }

    // Waits for the program to finish writing (generous: the machine may be busy).
    bool finished() const {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // The script runs its commands in order and creates this file last, so once it exists the
        // other records are complete.
        while (!fs::exists(record / "done")) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    std::string read(const char* name) const { return test::readFile(record / name); }

    // The fields after the command name in /proc/<pid>/stat: state, ppid, pgrp, session, tty_nr, ...
    std::vector<std::string> statFields() const {
        const std::string stat = read("stat");
        // The command name may itself hold spaces and parentheses, so the split starts after the
        // last ')'. For "42 (a) b) S 1 42 42 0" the fields are S, 1, 42, 42, 0: index 3 is the
        // session and index 4 the terminal.
        std::istringstream rest(stat.substr(stat.rfind(')') + 1));
        std::vector<std::string> fields;
        for (std::string field; rest >> field;) fields.push_back(field);
        return fields;
    }
    // "fd -> target" of every descriptor the program had open.
    std::map<std::string, std::string> openFiles() const {
        std::map<std::string, std::string> files;
        for (const std::string& line : lines(read("fds"))) {
            // A line ending in "64 Jan 1 10:00 3 -> /dev/null" gives the key "3" and the value
            // "/dev/null": the key lies between the arrow and the last space before it. The
            // "total" line of ls has no arrow and is skipped.
            const auto arrow = line.find(" -> ");
            if (arrow == std::string::npos) continue;
            const auto space = line.rfind(' ', arrow - 1);
            files[line.substr(space + 1, arrow - space - 1)] = line.substr(arrow + 4);
        }
        return files;
    }
};

// Whether the process is gone for good (not even a zombie), within a generous deadline.
bool reaped(pid_t pid) {
    // A zombie keeps its /proc entry until its parent waits for it, so the entry's disappearance
    // shows that the process was also collected.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    const fs::path proc = "/proc/" + std::to_string(pid);
    while (fs::exists(proc)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(SystemLauncherTest, StartsTheProgramWithItsArgumentsInTheFolder) {
    RecordingProgram recorder;
    const fs::path folder = recorder.env.root() / "a folder ü";
    fs::create_directories(folder);
    ui::SystemLauncher launcher;
    // Arguments that a shell or a joined command line would change: a space, an empty string, a
    // quote, a non-ASCII letter and a variable that must stay unexpanded.
    const QStringList arguments{"-e", "two words", "", "it's ü", "$HOME"};
    ASSERT_TRUE(launcher.startDetached(QString::fromStdString(recorder.program.string()), arguments,
                                       QString::fromStdString(folder.string())));
    ASSERT_TRUE(recorder.finished());
    EXPECT_EQ(lines(recorder.read("args")), (std::vector<std::string>{"-e", "two words", "", "it's ü", "$HOME"}));
    EXPECT_EQ(recorder.read("cwd"), folder.string() + "\n");
}

TEST(SystemLauncherTest, TheProgramHasItsOwnSessionNoTerminalNoInheritedFilesAndIsReaped) {
    RecordingProgram recorder;
    // A descriptor the app holds open without close-on-exec must not reach the program.
    const fs::path held = recorder.env.root() / "held-open";
    test::writeFile(held, "x");
    // Opened without O_CLOEXEC and closed only after the spawn, so a plain fork and exec would
    // hand it on.
    const int heldFd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(heldFd, 0);

    const ui::DetachedSpawnResult result = ui::spawnDetached(recorder.program.string(), {}, "");
    ::close(heldFd);
    ASSERT_TRUE(result.started()) << result.error;
    ASSERT_TRUE(recorder.finished());

    const std::vector<std::string> stat = recorder.statFields();
    // Guards the indexes 3 and 4 used next; an empty stat file would give no fields.
    ASSERT_GE(stat.size(), 5u);
    EXPECT_EQ(stat[3], std::to_string(result.pid)) << "session id: the program leads a new session";
    EXPECT_EQ(stat[4], "0") << "controlling terminal";
    // An empty directory argument leaves the program in the test's own working directory.
    EXPECT_EQ(recorder.read("cwd"), fs::current_path().string() + "\n");

    const auto files = recorder.openFiles();
    for (const char* fd : {"0", "1", "2"}) {
        ASSERT_TRUE(files.count(fd)) << fd;
        EXPECT_EQ(files.at(fd), "/dev/null") << fd;
    }
    for (const auto& [fd, target] : files) EXPECT_NE(target, held.string()) << "descriptor " << fd;

    // Nothing in this test waits for the pid, so the spawning code has to see to it.
    EXPECT_TRUE(reaped(result.pid)) << "the ended program stayed behind as a zombie";
}

TEST(SystemLauncherTest, FailuresToStartAreReported) {
    test::TempEnvironment env;
    const fs::path notExecutable = test::writeFile(env.root() / "plain.sh", "#!/bin/sh\nexit 0\n");
    const fs::path program = test::writeExecutable(env.root() / "ok.sh", "exit 0\n");
    struct Case {
        const char* what;
        std::string program;
        std::string directory;
        int error;
    } cases[] = {
        {"missing program", (env.root() / "missing").string(), "", ENOENT},
        {"name not on PATH", "runyard-no-such-program-on-path", "", ENOENT},
        {"not executable", notExecutable.string(), "", EACCES},
        {"a folder", env.root().string(), "", EACCES},
        {"folder that cannot be entered", program.string(), (env.root() / "gone").string(), ENOENT},
        {"empty name", "", "", ENOENT},
    };
    ui::SystemLauncher launcher;
    // Each case has one fault only: the plain file holds a valid script but lacks the execute
    // permission, and the missing folder is paired with a program that can run, so its ENOENT
    // comes from the folder.
    for (const Case& c : cases) {
        const ui::DetachedSpawnResult result = ui::spawnDetached(c.program, {"x"}, c.directory);
        EXPECT_FALSE(result.started()) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_FALSE(launcher.startDetached(QString::fromStdString(c.program), {"x"}, QString::fromStdString(c.directory)))
            << c.what;
    }
}

} // namespace
} // namespace runyard
