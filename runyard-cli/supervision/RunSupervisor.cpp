/*
 * Runs one supervised command from launch to recorded exit, as a single pass through a Supervisor
 * object. The run's id, output writer, child pid and signal flags live in runstate, where signal
 * forwarding and the launcher reach them too. The supervisor sets that state up, starts the
 * capture, and then launches the pre-command and the command through the same launch path. Every
 * ending it decides on goes through closeRun, which needs the writer and the instance id still in
 * place and clears both. A cleanup object on the stack releases whatever is left when the stack
 * unwinds.
 */
#include "runyard-cli/supervision/RunSupervisor.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "runyard-cli/supervision/ChildLauncher.h"
#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/console/TerminalText.h"
#include "runyard-cli/supervision/RunState.h"
#include "runyard-cli/supervision/SignalForwarding.h"
#include "runyard-cli/console/TextUtilities.h"
#include "shared/catalogue/AppSettings.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/OutputStore.h"

namespace runyard::cli {

namespace {

using namespace std::chrono_literals;

// A pre-command that is absent and one that holds only blanks count as the same thing: it is
// neither run nor shown in either header.
bool isBlankPreCommand(const std::optional<std::string>& preCommand) {
    return !preCommand || trimBlanks(*preCommand).empty();
}

std::string outputNotSaved(const std::string& error) {
    return "Output could not be saved (" + error + ")";
}

// Standard error hears once that the run's output is being lost, and why: when the store takes lines
// again, the notice stored in their place counts them.
void reportStoreFailures(OutputWriter& writer) {
    // The flag is static, so it covers the whole process rather than one writer. exchange tests
    // and sets it in one step, so two failures reported at the same moment still print one line.
    writer.setStoreFailureListener({[](const std::string& error) {
                                        static std::atomic<bool> told{false};
                                        if (told.exchange(true)) return;
                                        printErrorLine(styledWarning(
                                            outputNotSaved(error) + "; lines are lost until it can be written again"));
                                    },
                                    {}});
}

// The end-of-run cleanup, on every way out of the supervisor.
class SupervisorCleanup {
  public:
    SupervisorCleanup() = default;
    SupervisorCleanup(const SupervisorCleanup&) = delete;
    SupervisorCleanup& operator=(const SupervisorCleanup&) = delete;
    // After closeRun the writer and the id are already gone, so only the signal handling and the
    // pid are left to reset. The other branches matter when an exception leaves the supervisor
    // without closeRun. Errors from the registry are swallowed because a throw out of a destructor
    // would end the process.
    ~SupervisorCleanup() {
        SignalForwarding::uninstall();
        runstate::currentChildPid.store(0);
        if (runstate::currentOutputWriter) {
            runstate::currentOutputWriter->close();
            runstate::currentOutputWriter.reset();
        }
        if (!runstate::currentInstanceId.empty()) {
            if (const auto& registry = runstate::runRegistry()) {
                try {
                    registry->deleteInstance(runstate::currentInstanceId);
                } catch (...) {
                }
            }
            runstate::currentInstanceId.clear();
        }
    }
};

class Supervisor {
  public:
    Supervisor(const RunTarget& target, std::string directory, std::string directoryAsGiven, bool isAdHoc)
        : target_(target), directory_(std::move(directory)), directoryAsGiven_(std::move(directoryAsGiven)),
          isAdHoc_(isAdHoc) {}

    void run() {
        // An id that was set before the supervisor started is kept; a random one is made only when
        // there is none.
        if (runstate::currentInstanceId.empty())
            runstate::currentInstanceId = platform::Uuid::random().toString();
        // The flags are cleared before the handlers go in. Clearing them afterwards could wipe out
        // a signal that had just arrived.
        runstate::receivedInterrupt.store(false);
        runstate::receivedTerminate.store(false);
        runstate::currentChildPid.store(0);
        // Before the run starts any thread (capture), so that every one of them leaves the stop signals
        // to the forwarder.
        SignalForwarding::install();
        SupervisorCleanup cleanup;
        startCapture();
        if (!runstate::detachedManager)
            printHeader(target_.config, directoryAsGiven_,
                        isAdHoc_ ? std::optional(target_.slug) : std::nullopt);
        runPreCommand();
        commandLoop();
    }

  private:
    void startCapture() {
        // Returning here leaves store_ and the current writer null, which turns storeLine and
        // finishCapture into no-ops, so the rest of the run needs no check for capture.
        if (!settings::persistOutputEnabled()) return;
        std::shared_ptr<OutputStore> store = OutputStore::shared();
        if (!store) return;
        OutputRun run;
        run.runId = runstate::currentInstanceId;
        run.commandId = target_.commandId;
        run.slug = target_.slug;
        run.displayName = target_.config.name;
        run.source = "cli";
        run.startedAt = platform::now();
        // The run's row goes in before the command starts; dropping the command's oldest kept runs (and
        // the size cap) happens beside the run, which need not wait for it, and is over before the
        // run is closed. A row that cannot be written now (a full disk) goes in with the first lines
        // the store takes.
        bool begun = false;
        try {
            const bool inserted = store->insertRun(run);
            // The thread works on its own copies of the store, the run and the limit, so it does
            // not depend on this function's locals. Its catch-all is needed because an exception
            // that leaves a thread function terminates the process.
            retention_ = std::jthread([store, run, inserted, keep = keptRunsPerCommand()] {
                try {
                    if (inserted)
                        store->applyRetention(run, keep);
                    else
                        store->enforceSizeCapQuietly();
                } catch (...) {
                }
            });
            begun = true;
        } catch (...) {
        }
        // Numbering starts at 1 when the store cannot tell the next number.
        int64_t next = 1;
        try {
            next = store->nextSeq(run.runId);
        } catch (...) {
        }
        store_ = store;
        auto writer = std::make_shared<OutputWriter>(store, run.runId, next, false);
        reportStoreFailures(*writer);
        if (!begun) writer->beginRunWithFirstWrite(run, keptRunsPerCommand());
        // The writer is published only once its listener and any delayed first write are set up.
        // The header has to come after this, since storeLine drops text while there is no current
        // writer.
        runstate::currentOutputWriter = std::move(writer);
        storeHeader(target_.config, directoryAsGiven_);
    }

    // The pre-command and the command differ only in their text and in registerInstance. Both
    // start in the expanded directory, not in the one shown to the user.
    LaunchRequest launchRequest(const std::string& text, bool registerInstance) const {
        LaunchRequest request;
        request.commandText = text;
        request.workingDirectory = directory_;
        request.environment = target_.config.environmentVariables;
        request.displayName = target_.config.name;
        request.slug = target_.slug;
        request.commandId = target_.commandId;
        request.registerInstance = registerInstance;
        return request;
    }

    // Starts a child; a launch error closes the run as failed before it leaves the supervisor.
    ChildExit launch(const std::string& text, bool registerInstance) {
        try {
            // Only CLIError closes the run here. It is thrown on afterwards, so the caller still
            // gets the original error.
            return spawnAndWait(launchRequest(text, registerInstance));
        } catch (const CLIError& error) {
            closeRun(exitcode::failure, std::string("■ Failed to start: ") + error.what());
            throw;
        }
    }

    void runPreCommand() {
        const auto& preCommand = target_.config.preCommand;
        if (isBlankPreCommand(preCommand)) return;
        printLine(dim("▶ Running pre-command: ") + shown(*preCommand));
        // The user sees the pre-command as saved, while the child gets it with quotes straightened
        // and outer blanks and line breaks trimmed.
        std::string text = trimBlanksAndLineBreaks(straightenQuotes(*preCommand));
        ChildExit exit = launch(text, false);
        // A failed pre-command ends the run with its own status: if it exits with 3, the tool ends
        // with 3, the command is never launched, and auto-restart plays no part.
        if (exit.status != 0) {
            closeRun(exit.status, "■ Pre-command failed with code " + std::to_string(exit.status));
            exitWith(exit.status);
        }
        printLine();
    }

    [[noreturn]] void commandLoop() {
        const CommandConfig& config = target_.config;
        std::string text = trimBlanksAndLineBreaks(straightenQuotes(config.command));
        printLine(dim("▶ Running: ") + shown(config.command));
        // Used only for the number in the restart message; it sets no limit on restarts.
        int restarts = 0;
        while (true) {
            // A Ctrl-C that came before this launch is not forgotten: the launch hands it to the new
            // child at once (see SignalForwarding::setChildGroup), and the run ends as interrupted.
            bool stopSeen = false;
            ChildExit exit = launch(text, true);
            int status = exit.status;
            if (exit.registrationFailed) {
                runstate::storeLine(
                    "■ Could not register the run in the runtime registry, so it was stopped.");
                // The launcher that waits for this background manager shows its standard error.
                printErrorLine(styledError("Could not register the run in the runtime registry (" +
                                           exit.registrationError + "), so it was stopped."));
                // A child that was stopped but still reported 0 must not make the run look
                // successful, so 0 becomes the failure code; any other status is kept.
                endRun(status == 0 ? exitcode::failure : status);
            }
            // The stop checks come before the crash check. With auto-restart on, a command that
            // ends with 130 after a Ctrl-C would otherwise count as crashed and be started again.
            if (runstate::receivedInterrupt.load()) endWith("\nInterrupted.", status);
            if (runstate::receivedTerminate.load()) endWith("\nTerminated.", status);
            if (runstate::stopRequestedForCurrentRun()) endWith("\nStopped by Runyard.", status);
            // Only a non-zero status with auto-restart on goes past this line; a command that ends
            // with 0 is not restarted.
            if (status == 0 || !config.autoRestart) endRun(status);

            ++restarts;
            std::string message = "Process crashed (exit code " + std::to_string(status) +
                                  "). Restarting in " + std::to_string(config.restartDelaySeconds) +
                                  " seconds... (restart #" + std::to_string(restarts) + ")";
            if (!runstate::detachedManager) printLine("\n" + styled(ansi::yellow, message));
            runstate::storeLine("↻ " + message);

            // The steady clock keeps the delay right when the system time is changed during the
            // wait.
            auto deadline =
                std::chrono::steady_clock::now() + std::chrono::seconds(config.restartDelaySeconds);
            // The wait is cut into 250 ms sleeps so that a stop is noticed soon: a delay of 5
            // seconds gives about 20 looks at the flags and the registry. A delay of 0 skips the
            // loop.
            while (config.restartDelaySeconds > 0 && std::chrono::steady_clock::now() < deadline) {
                if (runstate::receivedInterrupt.load() || runstate::receivedTerminate.load()) break;
                if (runstate::stopRequestedForCurrentRun()) {
                    stopSeen = true;
                    break;
                }
                std::this_thread::sleep_for(250ms);
            }
            if (stopSeen) endWith("\nStopped by Runyard.", status);
            // The flags are read again because a signal can arrive during the last sleep, or when
            // there was no wait at all.
            if (runstate::receivedInterrupt.load()) endWith("\nInterrupted.", status);
            if (runstate::receivedTerminate.load()) endWith("\nTerminated.", status);
            printLine(dim("▶ Restarting: ") + shown(config.command));
        }
    }

    // The message goes to the terminal only; the stored closing line is the "Exited with code" one
    // from endRun.
    [[noreturn]] void endWith(const std::string& message, int status) {
        printLine(message);
        endRun(status);
    }

    // Records the exit, stores the closing line, closes the captured run and removes the registry row.
    void closeRun(int status, const std::string& closingLine) {
        recordExit(status, target_);
        // The closing line must be stored before finishCapture, which closes and drops the writer.
        runstate::storeLine(closingLine);
        finishCapture(status, closingLine);
        // This comes last because it clears the instance id, which finishCapture still needs to
        // mark the run as finished.
        removeRegistryRow();
    }

    void finishCapture(int status, const std::string& closingLine) {
        // The local pointer keeps the writer alive after the shared one is reset, so its failure
        // and its count of lost lines can be read once it is closed.
        if (const std::shared_ptr<OutputWriter> writer = runstate::currentOutputWriter) {
            writer->close();
            runstate::currentOutputWriter.reset();
            // The store never took the last lines: this is the only place that counts them all.
            const std::string failure = writer->storeFailure();
            if (!failure.empty())
                printErrorLine(styledWarning(outputNotSaved(failure) + ": " + std::to_string(writer->droppedLines()) +
                                             " line(s) were lost, the last of them the end line \"" + closingLine +
                                             "\""));
        }
        if (retention_.joinable()) retention_.join();
        if (store_) {
            // A store that fails here must not keep the registry row from being removed or the
            // tool from ending with the child's status.
            try {
                store_->finishRun(runstate::currentInstanceId, status);
            } catch (...) {
            }
        }
    }

    void removeRegistryRow() {
        if (runstate::currentInstanceId.empty()) return;
        if (const auto& registry = runstate::runRegistry()) {
            try {
                registry->deleteInstance(runstate::currentInstanceId);
            } catch (...) {
            }
        }
        // With the id empty, SupervisorCleanup does not delete the row a second time.
        runstate::currentInstanceId.clear();
    }

    [[noreturn]] void endRun(int status) {
        closeRun(status, "■ Exited with code " + std::to_string(status));
        exitWith(status);
    }

    RunTarget target_;
    std::string directory_;
    std::string directoryAsGiven_;
    bool isAdHoc_;
    // Null when output is not captured; finishCapture then has no run to finish.
    std::shared_ptr<OutputStore> store_;
    std::jthread retention_; // the start's retention and size cap; joined before the run is finished
};

} // namespace

void superviseForeground(const RunTarget& target, const std::string& directory,
                         const std::string& directoryAsGiven, bool isAdHoc) {
    Supervisor(target, directory, directoryAsGiven, isAdHoc).run();
}

// The texts are stored as they are, without the shown() step that printHeader applies for the
// terminal.
void storeHeader(const CommandConfig& config, const std::string& directoryAsGiven) {
    runstate::storeLine("▶ " + config.name);
    if (!isBlankPreCommand(config.preCommand)) runstate::storeLine("  Pre-command:  " + *config.preCommand);
    runstate::storeLine("  Command:      " + config.command);
    runstate::storeLine("  Directory:    " + directoryAsGiven);
    if (config.autoRestart)
        runstate::storeLine("  Auto-restart: " + std::to_string(config.restartDelaySeconds) + "s delay");
}

void printHeader(const CommandConfig& stored, const std::string& storedDirectory,
                 const std::optional<std::string>& storedSlug) {
    // Works on a copy, so the shown() forms are used for printing only and the caller's config
    // keeps its real texts.
    CommandConfig config = stored;
    config.name = shown(config.name);
    config.command = shown(config.command);
    if (config.preCommand) config.preCommand = shown(*config.preCommand);
    const std::string directoryAsGiven = shown(storedDirectory);
    const std::optional<std::string> adHocSlug = storedSlug ? std::optional(shown(*storedSlug)) : std::nullopt;
    // The rule is as wide as the name but at least 20 characters: a name of 8 gives 20, a name of
    // 34 gives 34. It is measured on the name before bold() is applied.
    std::string rule = dim(repeated("─", std::max<size_t>(20, characterCount(config.name))));
    printLine();
    printLine(bold(config.name));
    printLine(rule);
    if (!isBlankPreCommand(config.preCommand)) printLine(dim("Pre-command:  ") + *config.preCommand);
    printLine(dim("Command:      ") + config.command);
    printLine(dim("Directory:    ") + directoryAsGiven);
    if (config.autoRestart)
        printLine(dim("Auto-restart: ") + std::to_string(config.restartDelaySeconds) + "s delay");
    if (adHocSlug) printLine(dim("Ad-hoc — status/stop with slug: ") + *adHocSlug);
    printLine(rule);
    printLine();
}

} // namespace runyard::cli
