/*
 * Asks questions on standard output and takes one line of standard input as each answer, trimmed
 * before it is judged. End of input is kept apart from an empty line, so a required question
 * cannot repeat forever on closed input. The PATH check only prints warnings and does not stop the
 * caller.
 */
#include "runyard-cli/console/Prompts.h"

#include <cstdio>
#include <iostream>

#include "runyard-cli/console/CommandSupport.h"
#include "runyard-cli/console/TerminalText.h"
#include "runyard-cli/console/TextUtilities.h"
#include "shared/platform/Which.h"

namespace runyard::cli {
namespace {

void ask(const std::string& question) {
    std::fwrite(question.data(), 1, question.size(), stdout);
    // The question has no newline, so without a flush it could stay in the buffer while getline
    // waits for the answer.
    std::fflush(stdout);
}

std::optional<std::string> readAnswer() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    return line;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0, pos;
    while ((pos = text.find(separator, start)) != std::string::npos) {
        parts.push_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
    // The rest after the last separator, or the whole text when there is none, so the result has
    // at least one element.
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

std::optional<std::string> prompt(const std::string& label, const std::optional<std::string>& defaultValue,
                                  bool required) {
    // An empty default counts as none: it is not shown in brackets and does not satisfy a required
    // value.
    const bool showsDefault = defaultValue && !defaultValue->empty();
    const std::string question = showsDefault ? label + " [" + shown(*defaultValue) + "]: " : label + ": ";
    for (;;) {
        ask(question);
        std::optional<std::string> line = readAnswer();
        if (!line) return std::nullopt;
        std::string answer = trimBlanks(*line);
        if (!answer.empty()) return answer;
        if (!required) return defaultValue.value_or(std::string());
        if (showsDefault) return *defaultValue;
        printLine(styledError(label + " is required."));
    }
}

bool confirm(const std::string& question, bool defaultValue) {
    ask(question + " (" + (defaultValue ? "Y/n" : "y/N") + "): ");
    std::optional<std::string> line = readAnswer();
    if (!line) return defaultValue;
    std::string answer = lowercased(trimBlanks(*line));
    if (answer.empty()) return defaultValue;
    // "Yes" and "y" confirm; any other non-empty answer means no, even when the default is yes.
    return answer[0] == 'y';
}

void warnIfNotInPath(const std::string& command) {
    for (const std::string& rawPart : split(command, "&&")) {
        std::string part = trimBlanks(rawPart);
        std::string first = part.substr(0, part.find_first_of(" \t"));
        // For "make && ./run" only `make` is looked up: a slash marks a path, which PATH does not
        // resolve. Empty steps are skipped.
        if (first.empty() || first.find('/') != std::string::npos) continue;
        if (!platform::which(first))
            printLine(styledWarning("'" + first + "' not found in PATH. The command may fail at runtime."));
    }
}

} // namespace runyard::cli
