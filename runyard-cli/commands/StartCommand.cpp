// `runyard start`: the short form of `runyard run --detach`.
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/commands/ProcessCommands.h"
#include "runyard-cli/commands/RunCommand.h"
#include "runyard-cli/commands/StartArguments.h"
#include "runyard-cli/commands/SecondsOption.h"

namespace runyard::cli {

namespace {

constexpr const char* startAbstract = "Start a command in the background and return as soon as it is up";

constexpr const char* startDiscussion =
    "Starts the process under a Runyard supervisor and comes straight back —\n"
    "no terminal held open, nothing to background with `&`. The process keeps\n"
    "running after this shell (or agent tool-call) exits.\n"
    "\n"
    "`start` does not return until it has seen the process register *and* hold\n"
    "together for a moment (--settle, default 0.75s), so \"Started\" means started.\n"
    "If the command dies on the way up, `start` reports its exit code and the tail\n"
    "of what it printed. For real readiness — a port accepting connections — follow\n"
    "it with `runyard wait <slug> --port 5000`.\n"
    "\n"
    "Output is captured the whole time — read it with `runyard logs <slug>`,\n"
    "check on it with `status`, and end it with `stop`.\n"
    "\n"
    "Identical to `runyard run <slug> --detach`. If the command is already\n"
    "running, `start` refuses and exits 47; use --restart or --allow-multiple.\n"
    "\n"
    "Exit codes: 0 started (or ran and exited cleanly) · 1 failed to start (the\n"
    "reason is printed) · 44 (printed 404) not found · 47 already running ·\n"
    "64 invalid arguments · 124 timed out waiting for it to come up · 244 (printed\n"
    "500) registry unavailable · the command's own exit code if it died while\n"
    "starting.";

void addOptionalText(CLI::App& command, const std::string& name, std::optional<std::string>& target,
                     const std::string& help) {
    // `target` is held by reference until parsing is over, so it must belong to something that
    // outlives this call, as the static options in addStartCommand do.
    command.add_option_function<std::string>(
        name, [&target](const std::string& value) { target = value; }, help);
}

} // namespace

// Used to hand the timings to `run` as text without changing their value: 10 is first written as
// "10" and becomes "10.0", 0.75 stays "0.75", and 1e+30 already has its exponent. Infinity and NaN
// get no suffix.
std::string shortestDecimal(double value) {
    char buffer[64];
    // The shortest form of a double takes at most 24 characters, so the buffer is always large
    // enough. to_chars writes no terminating null, which is why the length comes from result.ptr.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Repeats several of run's checks so that the messages name start's own options, --timeout rather
// than --detach-timeout. A --name without --command is not tested here; it is passed on, and
// selectTarget refuses it.
void validateStartOptions(const StartOptions& options) {
    if (!options.slug && !options.command)
        throw ValidationError(
            "Pass a saved <slug> or --command \"…\". `start` has no interactive picker — it "
            "returns to your prompt, so there is nobody to answer it.");
    if (options.slug && options.command)
        throw ValidationError("Pass either a saved <slug> or --command, not both.");
    if (options.restart && options.allowMultiple)
        throw ValidationError("Pass either --restart or --allow-multiple, not both.");
    // addSecondsOption stores NaN for a text that is not a number, and the negated comparison
    // refuses that together with zero and negative values.
    if (!(options.timeout > 0)) throw ValidationError("--timeout must be greater than 0.");
    if (options.settle < 0) throw ValidationError("--settle cannot be negative.");
}

// With slug "web", --restart, a timeout of 10 and a settle time of 0.75, the result is: --restart
// --detach --detach-timeout 10.0 --detach-settle 0.75 -- web.
std::vector<std::string> runArgumentsForStart(const StartOptions& options) {
    std::vector<std::string> arguments;
    if (options.command) addOptionText(arguments, "--command", *options.command);
    if (options.name) addOptionText(arguments, "--name", *options.name);
    if (options.dir) addOptionText(arguments, "--dir", *options.dir);
    if (options.restart) arguments.push_back("--restart");
    if (options.allowMultiple) arguments.push_back("--allow-multiple");
    if (options.json) arguments.push_back("--json");
    // Both timings are passed even when the user gave neither, so start's values apply and not the
    // defaults of run.
    arguments.insert(arguments.end(), {"--detach", "--detach-timeout", shortestDecimal(options.timeout),
                                       "--detach-settle", shortestDecimal(options.settle)});
    // After "--", so that a slug beginning with "-" is never read as options.
    if (options.slug) arguments.insert(arguments.end(), {"--", *options.slug});
    return arguments;
}

void addStartCommand(CLI::App& root) {
    // Static because the option callbacks write to it after this function has returned, and
    // because the command callback below uses it without capturing it.
    static StartOptions options;
    CLI::App* command = root.add_subcommand("start", startAbstract);
    command->footer(startDiscussion);
    addOptionalText(*command, "slug", options.slug, "The slug identifier for the command to start");
    addOptionalText(*command, "--dir", options.dir, "Override the saved working directory");
    addOptionalText(*command, "--command", options.command,
                    "Start an arbitrary command ad-hoc (not saved to your command list)");
    addOptionalText(*command, "--name", options.name,
                    "Name/handle for an ad-hoc --command run (used by logs/status/stop)");
    command->add_flag("--restart", options.restart,
                      "Stop the existing instance first instead of refusing to start");
    command->add_flag("--allow-multiple", options.allowMultiple,
                      "Start another instance even if one is already running");
    addSecondsOption(*command, "--timeout", options.timeout,
                     "Seconds to wait for the process to come up before giving up (default 10)");
    command->add_option("--settle", options.settle,
                        "Seconds the process must stay up before it counts as started (default 0.75)");
    command->add_flag("--json", options.json, "Emit JSON output");
    command->callback([] {
        validateStartOptions(options);
        // Parsed as `run` itself, so run's own checks apply to what start passes on.
        static RunOptions runOptions;
        // A separate App with no parent. Errors thrown while it parses pass through the outer
        // parse to runTool, where the selected command is still `start`, so the usage shown is
        // that of `start`.
        static CLI::App run("", "run");
        configureRunCommand(run, runOptions);
        std::vector<std::string> arguments = runArgumentsForStart(options);
        // The vector overload of CLI::App::parse expects the arguments last first and without a
        // program name.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        // The launch happens inside this call: parsing ends with run's callback, which validates
        // again and then calls runRunCommand.
        run.parse(reversed);
    });
}

} // namespace runyard::cli
