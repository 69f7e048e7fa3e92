#include "runyard-cli/supervision/DetachedLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "runyard-cli/supervision/ChildLauncher.h"
#include "runyard-cli/supervision/RunRequest.h"
#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/console/TerminalText.h"
#include "runyard-cli/console/LogText.h"
#include "shared/platform/ArgumentLimit.h"
#include "shared/platform/ExecutablePath.h"
#include "shared/platform/SpawnSetup.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/RuntimeRegistry.h"

extern char** environ;

namespace runyard::cli {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

enum class Outcome { running, exited, timedOut, failedToStart };

std::string formatSeconds(double seconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1fs", seconds);
    return buffer;
}

std::optional<RuntimeExit> ownExit(RuntimeRegistry& registry, const std::string& key, Timestamp since,
                                   const std::string& instanceId) {
    try {
        auto exit = registry.latestExit(key, since);
        if (exit && exit->instanceId == instanceId) return exit;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

double roundToHundredths(double seconds) {
    return std::round(seconds * 100.0) / 100.0;
}

std::vector<std::string> managerArguments(const DetachedRequest& request, const std::string& instanceId) {
    // The slug comes after "--": neither it nor a text is ever read as an option.
    std::vector<std::string> arguments{"run"};
    if (request.isAdHoc) {
        addOptionText(arguments, "--command", request.config.command);
        addOptionText(arguments, "--name", request.config.name);
    }
    addOptionText(arguments, "--dir", request.directory);
    arguments.insert(arguments.end(), {"--__detached-manager", "--__instance-id", instanceId});
    if (!request.isAdHoc) arguments.insert(arguments.end(), {"--", request.slug});
    return arguments;
}

pid_t launchDetachedManager(const std::vector<std::string>& arguments, const std::string& directory,
                            int* errorPipe) {
    std::string path = platform::currentExecutablePath().string();
    if (path.empty()) path = "runyard";
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) throw CLIError("Failed to open /dev/null");
    int errorFds[2] = {-1, -1};
    if (errorPipe && pipe2(errorFds, O_CLOEXEC | O_NONBLOCK) != 0) errorFds[0] = errorFds[1] = -1;

    platform::SpawnSetup spawn;
    for (int target = 0; target <= 2; ++target)
        posix_spawn_file_actions_adddup2(&spawn.actions, target == 2 && errorFds[1] >= 0 ? errorFds[1] : devNull,
                                         target);
    posix_spawn_file_actions_addchdir_np(&spawn.actions, directory.c_str());
    spawn.startNewSession();

    std::vector<std::string> texts{path};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int code = posix_spawn(&pid, path.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ);
    close(devNull);
    if (errorFds[1] >= 0) close(errorFds[1]);
    if (code != 0) {
        if (errorFds[0] >= 0) close(errorFds[0]);
        // An ad-hoc command travels to the manager as an argument, under the same limits as the command:
        // they are named as `run` names them, by the sizes of the texts themselves (not "--command=").
        if (code == E2BIG) {
            std::vector<std::string> values, environment;
            for (const std::string& text : texts) {
                const size_t equals = text.rfind("--", 0) == 0 ? text.find('=') : std::string::npos;
                values.push_back(equals == std::string::npos ? text : text.substr(equals + 1));
            }
            for (char** entry = environ; entry && *entry; ++entry)
                environment.emplace_back(*entry);
            throw CLIError(platform::argumentLimitMessage(values, environment));
        }
        throw CLIError("Could not launch the background manager: " + std::to_string(code));
    }
    if (errorPipe) *errorPipe = errorFds[0];
    return pid;
}

namespace {

// What the manager wrote on its standard error while the launcher waited; kept short.
class ManagerErrors {
  public:
    explicit ManagerErrors(int fd) : fd_(fd) {}
    ~ManagerErrors() {
        if (fd_ >= 0) close(fd_);
    }
    ManagerErrors(const ManagerErrors&) = delete;
    ManagerErrors& operator=(const ManagerErrors&) = delete;

    // Reads what is waiting, without blocking, so the manager never waits on a full pipe.
    void drain() {
        if (fd_ < 0) return;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd_, buffer, sizeof buffer)) > 0)
            if (text_.size() < limit) text_.append(buffer, static_cast<size_t>(std::min<ssize_t>(n, limit)));
    }
    // The manager said why it gives up: a line of its own error (it runs with no terminal, so the line
    // comes without colour). It may still be ending its run (writes on a full disk can take their
    // time), so its word is taken at once, not its exit.
    bool gaveUp() const {
        size_t start = 0;
        while (start < text_.size()) {
            size_t end = text_.find('\n', start);
            if (end == std::string::npos) break; // a line not yet whole
            const std::string line = stripANSI(text_.substr(start, end - start));
            // "Error: ⚠ …" is a warning the run goes on after.
            if (line.rfind("Error:", 0) == 0 && line.rfind("Error: ⚠", 0) != 0) return true;
            start = end + 1;
        }
        return false;
    }
    // Its lines (only those that contain `only`, when given), each indented, on standard error.
    void print(std::string_view only = {}) {
        drain();
        size_t start = 0;
        while (start < text_.size()) {
            size_t end = text_.find('\n', start);
            if (end == std::string::npos) end = text_.size();
            std::string line = withoutControlCharacters(stripANSI(text_.substr(start, end - start)));
            if (!line.empty() && line.find(only) != std::string::npos) printErrorLine("  " + line);
            start = end + 1;
        }
    }

  private:
    static constexpr size_t limit = 4096;
    int fd_;
    std::string text_;
};

// Waits until the process `pid` (a child) has ended, for at most `limit`.
void awaitEnd(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
        const pid_t result = waitpid(pid, nullptr, WNOHANG);
        if (result == pid || (result < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(20ms);
    }
}

} // namespace

void runDetached(const DetachedRequest& request) {
    std::shared_ptr<RuntimeRegistry> registry = RuntimeRegistry::shared();
    if (!registry) {
        printErrorLine(
            styledError("Runtime registry unavailable — a detached run could not be tracked, so it "
                        "was not started. Run it in the foreground instead."));
        exitWith(exitcode::storeUnavailable);
    }
    std::string instanceId = platform::Uuid::random().toString();
    Timestamp launchTime = platform::now();
    auto launchClock = std::chrono::steady_clock::now();
    int errorPipe = -1;
    pid_t manager =
        launchDetachedManager(managerArguments(request, instanceId), request.directory, &errorPipe);
    ManagerErrors managerErrors(errorPipe);

    auto deadline = launchClock + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(request.timeout));
    Timestamp exitsSince = launchTime - std::chrono::seconds(1);
    std::string exitKey = request.commandId ? *request.commandId : request.slug;
    std::optional<std::chrono::steady_clock::time_point> registeredAt;
    auto settle = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::isnan(request.settle) ? 1e9 : std::min(request.settle, 1e9)));

    Outcome outcome = Outcome::failedToStart;
    bool managerGaveUp = false;
    int32_t leafPid = 0;
    int32_t exitCode = 0;
    while (true) {
        if (auto exit = ownExit(*registry, exitKey, exitsSince, instanceId)) {
            outcome = Outcome::exited;
            exitCode = exit->exitCode;
            break;
        }
        auto now = std::chrono::steady_clock::now();
        std::optional<RuntimeInstance> row;
        try {
            row = registry->instance(instanceId);
        } catch (...) {
        }
        if (row && row->leafPid > 0) {
            if (!registeredAt) registeredAt = now;
            leafPid = row->leafPid;
            if (now - *registeredAt >= settle || now >= deadline) {
                outcome = Outcome::running;
                break;
            }
        } else if (now >= deadline) {
            outcome = Outcome::timedOut;
            break;
        }
        bool managerGone = manager <= 0;
        if (!managerGone) {
            int status = 0;
            pid_t result;
            do {
                result = waitpid(manager, &status, WNOHANG);
            } while (result < 0 && errno == EINTR);
            managerGone = !(result == 0 || (result < 0 && errno == EPERM));
        }
        if (managerGone) {
            std::this_thread::sleep_for(200ms);
            if (auto exit = ownExit(*registry, exitKey, exitsSince, instanceId)) {
                outcome = Outcome::exited;
                exitCode = exit->exitCode;
            } else {
                outcome = Outcome::failedToStart;
                managerErrors.drain();
                managerGaveUp = managerErrors.gaveUp();
            }
            break;
        }
        managerErrors.drain();
        if (managerErrors.gaveUp()) {
            // An exit recorded meanwhile tells more (the command ran and ended).
            if (auto exit = ownExit(*registry, exitKey, exitsSince, instanceId)) {
                outcome = Outcome::exited;
                exitCode = exit->exitCode;
            } else {
                outcome = Outcome::failedToStart;
                managerGaveUp = true;
            }
            break;
        }
        std::this_thread::sleep_for(50ms);
    }

    // A manager that cannot start the command (one too long for the system, a shell that cannot be
    // started) records that as the run's exit and then says why on its way out: its reason, not an
    // "exited with code", is what to report.
    if (outcome == Outcome::exited && exitCode != 0 && !request.json) {
        awaitEnd(manager, 2s);
        managerErrors.drain();
        if (managerErrors.gaveUp()) {
            outcome = Outcome::failedToStart;
            managerGaveUp = true;
        }
    }

    double elapsed = roundToHundredths(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - launchClock).count());
    const std::string& name = request.config.name;
    auto startJson = [&](const std::string& state) {
        Json object = Json::object();
        object["slug"] = request.slug;
        object["name"] = name;
        object["state"] = state;
        if (state == "running") object["pid"] = leafPid;
        object["runId"] = instanceId;
        if (state == "exited") object["exitCode"] = exitCode;
        object["startedInSeconds"] = elapsed;
        return object;
    };

    // A manager that goes on while its output cannot be saved says so on its standard error, which
    // reaches no one once the launcher returns: the launcher shows it. (Its other warnings are the
    // launcher's own as well, and shown by it already.)
    if (outcome == Outcome::running || outcome == Outcome::exited) managerErrors.print("Output could not be saved");
    switch (outcome) {
    case Outcome::running:
        if (request.json) {
            printJson(startJson("running"));
        } else {
            printLine(styledSuccess("Started " + bold(shown(name)) + " — pid " + std::to_string(leafPid) +
                                    " (detached)."));
            printLine(dim("  Follow output:  ") + "runyard logs " + shown(request.slug) + " --follow");
            printLine(dim("  Check status:   ") + "runyard status " + shown(request.slug));
            printLine(dim("  Stop:           ") + "runyard stop " + shown(request.slug));
        }
        exitWith(exitcode::success);
    case Outcome::exited:
        if (request.json) {
            printJson(startJson("exited"));
        } else if (exitCode == 0) {
            printLine(styledSuccess(bold(shown(name)) + " ran and exited cleanly (code 0)."));
            printLine(dim("  Output:  ") + "runyard logs " + shown(request.slug));
        } else {
            printErrorLine(styledError(shown(name) + " exited with code " + std::to_string(exitCode) +
                                       " before it finished starting."));
            printOutputTail(instanceId, request.slug);
        }
        exitWith(exitCode);
    case Outcome::timedOut:
        printErrorLine(styledError("Timed out after " + formatSeconds(request.timeout) + " waiting for '" +
                                   shown(name) + "' to start."));
        printErrorLine("  The background manager (pid " + std::to_string(manager) +
                       ") may still be coming up — check 'runyard status " + shown(request.slug) + "'.");
        exitWith(exitcode::timedOut);
    case Outcome::failedToStart:
        break;
    }
    printErrorLine(styledError(shown(name) + (managerGaveUp ? " failed to start — the background manager gave up:"
                                                            : " failed to start — the background manager exited "
                                                              "immediately.")));
    // Why: the manager's own error, which would otherwise be lost with its null standard streams.
    managerErrors.print();
    exitWith(exitcode::failure);
}

void printOutputTail(const std::string& runId, const std::string& slug) {
    std::vector<OutputLineRecord> lines;
    if (auto store = OutputStore::shared()) {
        try {
            lines = store->lines(runId, std::nullopt, std::nullopt, 10);
        } catch (...) {
            lines.clear();
        }
    }
    if (lines.empty()) {
        printErrorLine("  Nothing was captured. Try 'runyard run " + shown(slug) + "' in the foreground.");
        return;
    }
    std::string text = "\n";
    for (const auto& line : lines)
        if (line.stream != "sys") text += "  " + dim(printableCapturedText(line.text)) + "\n";
    text += "\n  " + dim("Full output:  ") + "runyard logs " + shown(slug);
    printErrorLine(text);
}

} // namespace runyard::cli
