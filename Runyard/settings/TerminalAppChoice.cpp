/*
 * Works out what a picked file means as a terminal, and which default remains once a custom
 * terminal is removed. Neither function stores anything: the caller applies the answer to the
 * settings and the widgets.
 */
#include "Runyard/settings/TerminalAppChoice.h"

#include "Runyard/integrations/DesktopEntry.h"
#include "shared/platform/Which.h"

namespace runyard {

TerminalAppChoice interpretChosenTerminalApp(const std::filesystem::path& chosen,
                                             const std::optional<CustomTerminal>& current) {
    TerminalAppChoice result;
    std::optional<CustomTerminal> record = CustomTerminal::fromApplicationPath(chosen);
    // The result still has Kind::none here, so each early return below reports that the file is of
    // no use as a terminal.
    if (!record) return result;

    std::optional<std::filesystem::path> program;
    if (chosen.extension() == ".desktop") {
        auto entry = DesktopEntry::read(chosen);
        if (!entry) return result;
        QStringList command = entry->command({});
        if (command.isEmpty()) return result;
        // Only the first word of the command, the program, is looked up; its arguments play no
        // part in the choice.
        program = platform::which(command.front().toStdString());
        if (!program) return result; // a program that is not installed cannot be started
        if (!entry->name.isEmpty()) record->name = entry->name.toStdString();
    } else {
        program = chosen;
    }

    // Built-ins are tried before a custom record is returned, first by id and then by program, so
    // a launcher with an unfamiliar id can still match through what it starts.
    if (auto builtIn = supportedTerminalFromBundleIdentifier(record->bundleIdentifier)) {
        result.kind = TerminalAppChoice::Kind::builtIn;
        result.builtIn = *builtIn;
        return result;
    }
    if (program) {
        if (auto builtIn = builtInTerminalForProgram(*program)) {
            result.kind = TerminalAppChoice::Kind::builtIn;
            result.builtIn = *builtIn;
            return result;
        }
    }
    if (current && current->choiceId() == record->choiceId()) {
        record->openArguments = current->openArguments;
        record->runArguments = current->runArguments;
    }
    result.kind = TerminalAppChoice::Kind::custom;
    result.custom = *record;
    return result;
}

std::string preferredAfterRemovingCustom(const std::string& preferred, const std::optional<CustomTerminal>& custom) {
    if (custom && preferred == custom->choiceId()) return std::string(bundleIdentifier(SupportedTerminal::terminal));
    return preferred;
}

} // namespace runyard
