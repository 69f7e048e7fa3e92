/*
 * Builds the command tree and turns whatever happens while it is parsed into an exit status.
 * Subcommands such as run, start and status do their work inside CLI11 callbacks, so a single
 * parse call both reads the arguments and runs the chosen command. Early endings and errors come
 * back as exceptions, which runTool maps by type to a status and an output stream. The handlers
 * that warn about unreadable rows are installed first, because the callbacks may read the registry
 * and the catalogue.
 */
#include "runyard-cli/commands/RootCommand.h"

#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "runyard-cli/commands/CatalogueCommands.h"
#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/commands/CompletionScript.h"
#include "runyard-cli/commands/MutationOptions.h"
#include "runyard-cli/commands/ProcessCommands.h"
#include "runyard-cli/console/TerminalText.h"
#include "shared/platform/Version.h"
#include "shared/catalogue/CatalogueDatabase.h"
#include "shared/runtime/RuntimeRegistry.h"

namespace runyard::cli {
namespace {

// Thrown while parsing when --generate-completion-script is given, so nothing else runs.
struct CompletionRequest {
    std::string shell;
};

// Called without a filter, get_subcommands() gives the subcommands that were parsed, not those
// registered. Following them down finds the deepest command the user typed, or the root when none
// was reached.
const CLI::App* selectedCommand(const CLI::App& root) {
    const CLI::App* current = &root;
    for (;;) {
        auto selected = current->get_subcommands();
        if (selected.empty()) return current;
        current = selected.front();
    }
}

// Walks up the parents and puts each name in front, so "run" below "runyard" becomes "runyard
// run".
std::string commandPath(const CLI::App* app) {
    std::string path = app->get_name();
    for (const CLI::App* parent = app->get_parent(); parent; parent = parent->get_parent())
        path = parent->get_name() + " " + path;
    return path;
}

std::string usageText(const CLI::App& root) {
    const CLI::App* command = selectedCommand(root);
    std::string path = commandPath(command);
    std::string usage;
    // make_usage belongs to CLI::Formatter and not to its base class, hence the cast; a formatter
    // of another kind gets the plain line.
    if (auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(command->get_formatter()))
        usage = formatter->make_usage(command, path);
    else
        usage = "Usage: " + path + "\n";
    return usage + "  See '" + path + " --help' for more information.\n";
}

void printUsageError(const CLI::App& root, const std::string& message) {
    std::string text = "Error: " + message + "\n" + usageText(root);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

std::string versionString() {
    std::string version = platform::runyardVersion();
    return version.empty() ? "Runyard (development)" : "Runyard " + version;
}

std::unique_ptr<CLI::App> makeRootCommand() {
    auto app = std::make_unique<CLI::App>(rootAbstract, "runyard");
    app->set_help_flag("-h,--help", "Show help information.");
    app->set_version_flag("--version", versionString(), "Show the version.");
    // Once one subcommand has been read, a later word that equals a subcommand's name is left to
    // it as an argument, so a slug may be called "list".
    app->require_subcommand(0, 1);
    app->get_formatter()->column_width(34);
    // IsMember refuses other shell names before the callback runs. The exception then travels
    // through parse() to runTool, which still holds the finished tree that the script describes.
    app->add_option_function<std::string>(
           "--generate-completion-script", [](const std::string& shell) { throw CompletionRequest{shell}; },
           "Generate a completion script for the given shell.")
        ->check(CLI::IsMember({"bash", "zsh", "fish"}))
        ->option_text("<shell>")
        ->trigger_on_parse();

    addListCommand(*app);
    addRunCommand(*app);
    addStartCommand(*app);
    addNewCommand(*app);
    addEditCommand(*app);
    addDeleteCommand(*app);
    addOpenCommand(*app);
    addStatusCommand(*app);
    addWaitCommand(*app);
    addLogsCommand(*app);
    addStopCommand(*app);
    addDetailsCommand(*app);
    return app;
}

static void warnAboutUnreadableRegistryRows() {
    // A row that does not read is left out and never signalled; the rest of the registry works on.
    RuntimeRegistry::setSharedUnreadableRowHandler(
        [](const std::string& instanceId, const std::string& reason) {
            // Both texts come from the registry side, so control characters are taken out before
            // they can disturb the terminal.
            printErrorLine(styledWarning("Skipping unreadable runtime registry row " +
                                         withoutControlCharacters(instanceId) + ": " +
                                         withoutControlCharacters(reason)));
        });
}

static void warnAboutUnreadableCommands() {
    // A saved command that does not read is left out; the others are listed, found and changed as ever.
    CatalogueDatabase::setUnreadableCommandHandler([](const std::string& row, const std::string& reason) {
        printErrorLine(styledWarning("Skipping unreadable saved command " + withoutControlCharacters(row) + ": " +
                                     withoutControlCharacters(reason)));
    });
}

int runTool(int argc, char** argv) {
    warnAboutUnreadableRegistryRows();
    warnAboutUnreadableCommands();
    // Built outside the try block because the catch clauses still need the tree for completion,
    // help and usage text.
    std::unique_ptr<CLI::App> app = makeRootCommand();
    try {
        if (argc <= 1) {
            std::cout << app->help() << std::flush;
            return exitcode::success;
        }
        // A normal return means that the callback finished without asking for a status of its own.
        app->parse(argc, argv);
        return exitcode::success;
    } catch (const ExitRequest& request) {
        std::cout.flush();
        return request.status();
    } catch (const CompletionRequest& request) {
        // The shell names repeat the IsMember list in makeRootCommand; a shell added in one place
        // has to be added in the other.
        ValueWords values{{"--icon", knownCommandTypes()},
                          {"--generate-completion-script", {"bash", "zsh", "fish"}}};
        std::cout << completionScript(*app, request.shell, values) << std::flush;
        return exitcode::success;
    } catch (const CLI::Success& success) {
        // Help and version.
        return app->exit(success);
    } catch (const CLI::ParseError& error) {
        // CLI::Success is itself a ParseError, so its clause has to stay ahead of this one;
        // otherwise a request for help would be reported as a usage error.
        printUsageError(*app, error.what());
        return exitcode::usage;
    } catch (const ValidationError& error) {
        printUsageError(*app, error.what());
        return exitcode::usage;
    } catch (const std::exception& error) {
        // Output already produced is flushed first, so that it comes before the error line.
        std::cout.flush();
        std::string text = std::string("Error: ") + error.what() + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        return exitcode::failure;
    }
}

} // namespace runyard::cli
