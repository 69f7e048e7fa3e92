/*
 * Builds what is needed to start a command (shell, arguments, expanded directory, environment) and
 * cuts a command text into the steps of its && chain. Both paths turn typographic quotes into
 * straight ones first, so the launched text and the split steps are quoted alike. The environment
 * is laid down in layers: this process's variables, then the forced terminal settings, then the
 * command's own values, each writing over the layer before.
 */
#include "Runyard/engine/supervision/ShellLauncher.h"

#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <filesystem>
#include <system_error>

#include "shared/platform/LoginShell.h"
#include "shared/platform/Paths.h"

extern char** environ;

namespace runyard {

namespace ShellLauncher {

std::string loginShell() {
    return platform::loginShell();
}

ChildEnvironment colorEnvironment() {
    ChildEnvironment environment;
    // environ can itself be null, hence the test of entry before *entry; a null pointer ends the
    // list.
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string pair(*entry);
        auto equals = pair.find('=');
        // Entries with no name are skipped, such as "=x" with its '=' at 0. The first '='
        // separates, so "A=b=c" gives A the value "b=c".
        if (equals == std::string::npos || equals == 0) continue;
        environment[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    // Written after the copy so that they replace inherited values: an inherited TERM=dumb ends as
    // xterm-256color.
    environment["FORCE_COLOR"] = "1";
    environment["CLICOLOR_FORCE"] = "1";
    environment["TERM"] = "xterm-256color";
    environment["COLORTERM"] = "truecolor";
    environment["PYTHONUNBUFFERED"] = "1";
    return environment;
}

ChildEnvironment mergedEnvironment(const std::optional<ChildEnvironment>& commandEnvironment) {
    ChildEnvironment environment = colorEnvironment();
    // Last layer, so a command can still choose its own TERM or FORCE_COLOR.
    if (commandEnvironment)
        for (const auto& [name, value] : *commandEnvironment)
            environment[name] = value;
    return environment;
}

std::string normalizeQuotes(const std::string& text) {
    QString result = QString::fromStdString(text);
    result.replace(QChar(0x201C), QLatin1Char('"'));
    result.replace(QChar(0x201D), QLatin1Char('"'));
    result.replace(QChar(0x2018), QLatin1Char('\''));
    result.replace(QChar(0x2019), QLatin1Char('\''));
    return result.toStdString();
}

ShellInvocation shellInvocation(const std::string& command, const std::string& workingDirectory,
                                const std::optional<ChildEnvironment>& environment) {
    const std::string text = QString::fromStdString(normalizeQuotes(command)).trimmed().toStdString();
    std::string shell = loginShell();
    std::vector<std::string> arguments = platform::loginShellArguments(text, shell);
    // The arguments above still needed the shell's path, so it is moved only now.
    return ShellInvocation{std::move(shell), std::move(arguments), platform::expandTilde(workingDirectory),
                           mergedEnvironment(environment)};
}

bool isExistingDirectory(const std::string& path) {
    std::error_code error;
    // With the error_code overload a path that is missing or cannot be read gives false instead of
    // an exception.
    return std::filesystem::is_directory(platform::expandTilde(path), error);
}

} // namespace ShellLauncher

namespace CommandSplitter {

namespace {
// Cuts at grapheme boundaries, so a character and its combining marks stay one element and later
// comparisons see whole characters. Empty text gives an empty list.
QStringList graphemes(const QString& text) {
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        qsizetype end = finder.position();
        result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

// Blank parts are dropped here, so "a && && b" yields "a" and "b".
void addPart(std::vector<std::string>& parts, const QString& part) {
    QString trimmed = part.trimmed();
    if (!trimmed.isEmpty()) parts.push_back(trimmed.toStdString());
}
} // namespace

// Walks the characters with one flag for each kind of quote; a quote mark inside the other kind is
// plain text. The quotes stay in the parts: echo "a && b" && ls gives echo "a && b" and ls. A
// single & outside quotes stays in its part.
std::vector<std::string> splitChain(const std::string& text) {
    const QStringList characters = graphemes(QString::fromStdString(ShellLauncher::normalizeQuotes(text)));
    std::vector<std::string> parts;
    QString current;
    bool inSingle = false, inDouble = false;
    auto escaped = [&](qsizetype i) { return i > 0 && characters[i - 1] == QLatin1String("\\"); };
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QString& c = characters[i];
        if (c == QLatin1String("'") && !inDouble) {
            if (!escaped(i)) inSingle = !inSingle;
            current += c;
        } else if (c == QLatin1String("\"") && !inSingle) {
            if (!escaped(i)) inDouble = !inDouble;
            current += c;
        } else if (c == QLatin1String("&") && !inSingle && !inDouble && i + 1 < characters.size() &&
                   characters[i + 1] == QLatin1String("&")) {
            addPart(parts, current);
            current.clear();
            // Steps over the second &, which would otherwise begin the next part.
            ++i;
        } else {
            current += c;
        }
    }
    // No && follows the last part, so it is added here; after an unclosed quote it holds the rest
    // of the text.
    addPart(parts, current);
    return parts;
}

bool containsDirectoryChange(const std::string& text) {
    for (const std::string& part : splitChain(text)) {
        auto first = part.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        auto last = part.find_last_not_of(" \t");
        std::string trimmed = part.substr(first, last - first + 1);
        // The space or tab is part of the test so that "cdrecord x" does not match, while "npm i
        // && cd app" matches through its second part.
        if (trimmed == "cd" || trimmed.rfind("cd ", 0) == 0 || trimmed.rfind("cd\t", 0) == 0) return true;
    }
    return false;
}

} // namespace CommandSplitter

} // namespace runyard
