// The pieces of `run` and `start` that need no subprocess: ad-hoc names, start's argument vector, the
// detached manager's arguments and the child's environment.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runyard-cli/commands/RunCommand.h"
#include "runyard-cli/commands/StartArguments.h"
#include "runyard-cli/supervision/ChildLauncher.h"
#include "runyard-cli/supervision/DetachedLauncher.h"

namespace runyard::cli {
namespace {

// The name is the last path component of the first word. Leading blanks are skipped and a trailing
// slash is ignored, so "bin/server/" gives "server", while a lone "/" stays as it is. Wrappers are
// not looked through: "env python3" is named after env.
TEST(RunPieces, AdHocNames) {
    EXPECT_EQ(adHocName("npm run dev"), "npm");
    EXPECT_EQ(adHocName("./bin/server --port 1"), "server");
    EXPECT_EQ(adHocName("/usr/bin/env python3"), "env");
    EXPECT_EQ(adHocName("bin/server/ x"), "server");
    EXPECT_EQ(adHocName("/ x"), "/");
    EXPECT_EQ(adHocName("   python3 app.py"), "python3");
}

TEST(RunPieces, StartBecomesADetachedRun) {
    StartOptions options;
    options.slug = "web";
    options.restart = true;
    options.json = true;
    // Both times are passed even when the options leave them at their defaults. The slug comes
    // last, behind "--", so one that begins with a dash cannot be read as an option.
    EXPECT_EQ(runArgumentsForStart(options),
              (std::vector<std::string>{"--restart", "--json", "--detach", "--detach-timeout", "10.0",
                                        "--detach-settle", "0.75", "--", "web"}));
    StartOptions adHoc;
    adHoc.command = "sleep 1";
    adHoc.name = "nap";
    adHoc.timeout = 30;
    adHoc.settle = 0.5;
    // An ad-hoc run has no slug, hence no closing "--". A whole number of seconds is written with
    // a decimal, 30 as "30.0".
    EXPECT_EQ(runArgumentsForStart(adHoc),
              (std::vector<std::string>{"--command=sleep 1", "--name=nap", "--detach", "--detach-timeout", "30.0",
                                        "--detach-settle", "0.5"}));
    // Texts that begin with "-" stay the option's; an empty one is an argument of its own.
    adHoc.name = "-nap";
    adHoc.dir = "";
    EXPECT_EQ(runArgumentsForStart(adHoc),
              (std::vector<std::string>{"--command=sleep 1", "--name=-nap", "--dir", "", "--detach", "--detach-timeout",
                                        "30.0", "--detach-settle", "0.5"}));
    // The comparison is exact, so the result has to be the very double that the two-decimal
    // literal gives. 0.8049 is 80.49 hundredths, which rounds to 80 and gives 0.8.
    EXPECT_EQ(roundToHundredths(0.8123), 0.81);
    EXPECT_EQ(roundToHundredths(1.4567), 1.46);
    EXPECT_EQ(roundToHundredths(0.8049), 0.8);
}

TEST(RunPieces, ManagerArguments) {
    DetachedRequest saved;
    saved.slug = "web";
    saved.directory = "/srv";
    // The two hidden options go together, since `run` refuses an instance id without the manager
    // flag.
    EXPECT_EQ(managerArguments(saved, "ID"),
              (std::vector<std::string>{"run", "--dir=/srv", "--__detached-manager", "--__instance-id", "ID", "--",
                                        "web"}));
    // The copy still holds the slug "web". It is isAdHoc that decides, so the slug must not appear
    // in the arguments below.
    DetachedRequest adHoc = saved;
    adHoc.isAdHoc = true;
    adHoc.config.command = "sleep 1";
    adHoc.config.name = "nap";
    EXPECT_EQ(managerArguments(adHoc, "ID"),
              (std::vector<std::string>{"run", "--command=sleep 1", "--name=nap", "--dir=/srv",
                                        "--__detached-manager", "--__instance-id", "ID"}));
}

TEST(RunPieces, ChildEnvironmentLayers) {
    // Fixed values replace whatever the shell running the tests has set, as the child's
    // environment starts from this process's own.
    setenv("TERM", "screen", 1);
    setenv("COLORTERM", "24bit", 1);
    // Compares whole NAME=value entries, so the checks cover the value as well as the name.
    auto has = [](const std::vector<std::string>& env, const std::string& entry) {
        return std::find(env.begin(), env.end(), entry) != env.end();
    };
    auto terminal = childEnvironment({{"TERM", "dumb"}}, true);
    EXPECT_TRUE(has(terminal, "FORCE_COLOR=1"));
    // On a terminal this replaces the inherited "24bit"; the piped run below keeps it.
    EXPECT_TRUE(has(terminal, "COLORTERM=truecolor"));
    EXPECT_TRUE(has(terminal, "TERM=dumb")); // the command's own variables win
    EXPECT_TRUE(has(terminal, "PYTHONUNBUFFERED=1"));
    auto piped = childEnvironment({}, false);
    EXPECT_FALSE(has(piped, "FORCE_COLOR=1"));
    EXPECT_TRUE(has(piped, "TERM=screen"));
    EXPECT_TRUE(has(piped, "COLORTERM=24bit"));
    EXPECT_TRUE(has(piped, "PYTHONUNBUFFERED=1"));
    // With TERM neither inherited nor set by the command, a terminal run still gets a usable
    // value.
    unsetenv("TERM");
    EXPECT_TRUE(has(childEnvironment({}, true), "TERM=xterm-256color"));
}

} // namespace
} // namespace runyard::cli
