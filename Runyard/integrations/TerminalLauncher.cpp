/*
 * Starts external terminals, either at a folder or with a generated script. Both entry points
 * expand the folder first, then split by kind of choice: a custom terminal is resolved to a
 * program with optional desktop entry, a built-in one to its program path. Resolution comes before
 * any script is written, so a missing terminal ends in an alert and leaves no file behind. Running
 * falls back to opening at the folder in several cases, which is why the script helpers call back
 * into openInTerminal. Starts of programs pass through one helper that also checks the working
 * directory.
 */
#include "Runyard/integrations/TerminalLauncher.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "Runyard/engine/supervision/ShellLauncher.h"
#include "Runyard/integrations/DesktopEntry.h"
#include "Runyard/integrations/RunScript.h"
#include "Runyard/integrations/TerminalArguments.h"
#include "Runyard/integrations/WarpLaunch.h"
#include "Runyard/services/UiServices.h"
#include "shared/platform/Paths.h"
#include "shared/platform/Which.h"

namespace runyard {

namespace {

QString expandDirectory(const QString& directory) {
    return QString::fromStdString(platform::expandTilde(directory.toStdString()));
}

// The terminal's working directory: the folder when it exists, else the launcher's default.
QString workingDirectoryFor(const QString& directory) {
    return QFileInfo(directory).isDir() ? directory : QString();
}

QString loginShell() {
    return QString::fromStdString(ShellLauncher::loginShell());
}

std::optional<QString> programOf(SupportedTerminal terminal) {
    auto path = applicationPath(terminal);
    if (!path) return std::nullopt;
    return QString::fromStdString(path->string());
}

// Says that the terminal could not be found; the action has started nothing.
void reportMissing(const TerminalChoice& choice) {
    // Collected at the time of the failure, so the alert offers only terminals that can be found
    // now.
    std::vector<SupportedTerminal> installed;
    for (SupportedTerminal terminal : allSupportedTerminals())
        if (isInstalled(terminal)) installed.push_back(terminal);
    ui::Alert alert = missingTerminalAlert(choice, installed);
    QWidget* parent = QApplication::activeWindow();
    // With no active window there is no parent to keep the alert in front, so it must stay on top
    // by itself.
    alert.staysOnTop = parent == nullptr;
    ui::uiServices().dialogs->showAlert(parent, alert, [](int) {});
}

void start(const QString& program, const QStringList& arguments, const QString& directory) {
    // The unchecked folder still reaches the terminal in its arguments; only the working directory
    // is dropped when the folder is missing.
    ui::uiServices().launcher->startDetached(program, arguments, workingDirectoryFor(directory));
}

// A custom terminal's application: a desktop file's command, or an executable.
struct CustomApplication {
    QString program;
    QStringList leadingArguments;
    // Empty for a plain executable. The launch helpers use this to decide whether there are
    // arguments of the entry's own to keep.
    std::optional<DesktopEntry> entry;
};

// Gives nothing when the application cannot be started: no path, an unreadable desktop file, an
// empty command, or a program that is missing or not executable. Callers then show the alert, so a
// returned value has its program set.
std::optional<CustomApplication> customApplication(const CustomTerminal& terminal) {
    auto url = terminal.appURL();
    if (!url) return std::nullopt;
    CustomApplication app;
    if (url->extension() == ".desktop") {
        app.entry = DesktopEntry::read(*url);
        if (!app.entry) return std::nullopt;
        // Expanded without files just to learn the program. The arguments are worked out again at
        // launch, when the file or folder to pass is known.
        QStringList command = app.entry->command({});
        if (command.isEmpty()) return std::nullopt;
        auto program = platform::which(command.front().toStdString());
        if (!program) return std::nullopt;
        app.program = QString::fromStdString(program->string());
        return app;
    }
    QFileInfo info(QString::fromStdString(url->string()));
    if (!info.isFile() || !info.isExecutable()) return std::nullopt;
    app.program = info.absoluteFilePath();
    return app;
}

// The application with extra arguments after its own.
void launchCustom(const CustomApplication& app, const QStringList& arguments, const QString& directory) {
    // The first word of the entry's command is the program, already resolved in app.program, so it
    // is cut off. For a command "foo --bar" and the extra argument "x", foo is started with "--bar
    // x".
    QStringList all = app.entry ? app.entry->command({}).mid(1) : QStringList();
    start(app.program, all + arguments, directory);
}

// The application given a file or folder the way it accepts documents; an executable, or a desktop
// file without a file field, only starts in the folder.
void openWithCustom(const CustomApplication& app, const QString& item, const QString& directory,
                    bool appendWhenNoField) {
    if (!app.entry) {
        start(app.program, appendWhenNoField ? QStringList{item} : QStringList{}, directory);
        return;
    }
    // Set by the entry when its command has a place for the file. Without one, a script must be
    // appended or the application would never receive it, while a folder can be left out because
    // it is also the working directory.
    bool usedFiles = false;
    QStringList command = app.entry->command({item}, &usedFiles);
    QStringList arguments = command.mid(1);
    if (!usedFiles && appendWhenNoField) arguments << item;
    start(app.program, arguments, directory);
}

// Fills in a request around the user's login shell and writes it with the "sh" suffix. An empty
// result means that nothing usable was written, and each caller must test it before naming the
// script in an argument.
std::optional<QString> writeScript(const QString& name, const QString& directory,
                                   const std::optional<QString>& preCommand, const QString& command,
                                   bool includeShebang, bool keepShellOpen, bool executable) {
    terminal::RunScriptRequest request;
    request.name = name;
    request.directory = directory;
    request.preCommand = preCommand;
    request.command = command;
    request.shell = loginShell();
    request.includeShebang = includeShebang;
    request.keepShellOpen = keepShellOpen;
    return terminal::writeRunScript(request, QStringLiteral("sh"), executable);
}

void openCustom(const CustomTerminal& terminal, const QString& directory) {
    auto app = customApplication(terminal);
    if (!app) {
        reportMissing(TerminalChoice::custom(terminal));
        return;
    }
    // There is no script when only opening, so {script} becomes empty text. The word holding it
    // remains: a template of just "{script}" gives one empty argument, not an empty list.
    QStringList arguments =
        terminal::expandArguments(QString::fromStdString(terminal.openArguments), directory, std::nullopt, loginShell());
    if (!arguments.isEmpty())
        launchCustom(*app, arguments, directory);
    else
        openWithCustom(*app, directory, directory, /*appendWhenNoField=*/false);
}

// The script handed to an application that opens shell scripts; others get a window at the folder.
void runScriptInApp(const TerminalChoice& choice, const QString& name, const QString& directory,
                    const std::optional<QString>& preCommand, const QString& command) {
    auto app = customApplication(choice.customTerminal());
    if (!app) {
        reportMissing(choice);
        return;
    }
    // Only a desktop entry can declare that it opens shell scripts. A plain executable gives no
    // such sign, so it gets a window at the folder instead of a file it may not understand.
    if (!app->entry || !app->entry->opensShellScripts()) {
        openInTerminal(choice, directory);
        return;
    }
    // Written only after the application is known to accept it. If writing fails, the user still
    // gets a terminal at the folder.
    auto script = writeScript(name, directory, preCommand, command, true, true, true);
    if (!script) {
        openInTerminal(choice, directory);
        return;
    }
    // Appending matters here: the script has to be passed even if the entry's command has no file
    // field.
    openWithCustom(*app, *script, directory, /*appendWhenNoField=*/true);
}

} // namespace

// Takes the folder as the user typed it and expands a leading "~" before use, because no shell
// sits between this code and the program to do it.
void openInTerminal(const TerminalChoice& choice, const QString& rawDirectory) {
    const QString directory = expandDirectory(rawDirectory);
    if (choice.isCustom()) {
        openCustom(choice.customTerminal(), directory);
        return;
    }
    const SupportedTerminal terminal = choice.builtInTerminal();
    // Checked for Warp too, although it is opened through a URL: without the program, nothing
    // would be there to handle that URL, and the user would see no alert.
    auto program = programOf(terminal);
    if (!program) {
        reportMissing(choice);
        return;
    }
    // Each terminal is told the folder in its own way: the generic one just inherits the working
    // directory, Warp reads it from the URL, and the others take an option. Ghostty's option and
    // value are joined by "=" in one argument; the rest take two separate arguments.
    switch (terminal) {
    case SupportedTerminal::terminal: start(*program, {}, directory); break;
    case SupportedTerminal::warp: ui::uiServices().launcher->openUrl(terminal::warpNewWindowUrl(directory)); break;
    case SupportedTerminal::ghostty: start(*program, {QStringLiteral("--working-directory=") + directory}, directory); break;
    case SupportedTerminal::kitty: start(*program, {QStringLiteral("-d"), directory}, directory); break;
    case SupportedTerminal::alacritty: start(*program, {QStringLiteral("--working-directory"), directory}, directory); break;
    case SupportedTerminal::rio: start(*program, {QStringLiteral("--working-dir"), directory}, directory); break;
    // These have no start command here. Listing them keeps the switch complete over the
    // enumeration.
    case SupportedTerminal::iterm2:
    case SupportedTerminal::cmux: break;
    }
}

// Picks a way to hand over the command by terminal: a custom one with a run template gets the
// script through {script}, one without a template gets it as a document, Warp gets a launch
// configuration, and the generic terminal and Rio get it after "-e".
void runInTerminal(const TerminalChoice& choice, const QString& name, const QString& rawDirectory,
                   const std::optional<QString>& preCommand, const QString& command) {
    const QString directory = expandDirectory(rawDirectory);
    if (choice.isCustom()) {
        const CustomTerminal& custom = choice.customTerminal();
        // Trimmed so that a template of nothing but spaces counts as unset and takes the document
        // route.
        const QString runTemplate = QString::fromStdString(custom.runArguments).trimmed();
        if (runTemplate.isEmpty()) {
            runScriptInApp(choice, name, directory, preCommand, command);
            return;
        }
        auto app = customApplication(custom); // found before anything is written
        if (!app) {
            reportMissing(choice);
            return;
        }
        auto script = writeScript(name, directory, preCommand, command, true, true, true);
        // Without a script the template has nothing to run, so nothing is started.
        if (!script) return;
        // The script path is put in after splitting, so spaces in it cannot break the argument:
        // "-e {script}" always gives two arguments.
        QStringList arguments = terminal::expandArguments(runTemplate, directory, script, loginShell());
        if (!arguments.isEmpty())
            launchCustom(*app, arguments, directory);
        else
            openWithCustom(*app, directory, directory, false);
        return;
    }
    const SupportedTerminal terminal = choice.builtInTerminal();
    switch (terminal) {
    case SupportedTerminal::ghostty:
    case SupportedTerminal::kitty:
    case SupportedTerminal::alacritty: openInTerminal(choice, directory); return;
    default: break; // iTerm2 and cmux have no program here: they are never installed
    }
    auto program = programOf(terminal);
    if (!program) {
        reportMissing(choice);
        return;
    }
    if (terminal == SupportedTerminal::warp) {
        // Written without a shebang or the executable bit because the launch configuration names
        // the shell and passes it this path; the script is never executed by itself.
        auto script = writeScript(name, directory, preCommand, command, false, false, false);
        if (script)
            terminal::launchWarp(directory, *script, [directory] {
                // Called when the launch configuration cannot be written, so the user still gets a
                // window. The folder is captured by value and does not depend on this call's
                // variables.
                openInTerminal(TerminalChoice::builtIn(SupportedTerminal::warp), directory);
            });
        return;
    }
    // Here the terminal runs the script directly after "-e", so it needs both the shebang and the
    // executable bit.
    auto script = writeScript(name, directory, preCommand, command, true, true, true);
    if (!script) return;
    if (terminal == SupportedTerminal::terminal)
        start(*program, {QStringLiteral("-e"), *script}, directory);
    else // rio
        start(*program, {QStringLiteral("--working-dir"), directory, QStringLiteral("-e"), *script}, directory);
}

// Builds the text only and shows nothing, so it depends on just the choice and the list passed in.
// An empty list leads to advice on installing a terminal; otherwise the text offers the installed
// ones, then adds what suits the missing choice.
ui::Alert missingTerminalAlert(const TerminalChoice& choice, const std::vector<SupportedTerminal>& installed) {
    const QString settings = QStringLiteral("Settings → General → External Terminal");
    const QString desktopTerminal =
        QStringLiteral("a terminal that provides x-terminal-emulator (GNOME Terminal, Konsole, xterm, ...)");
    const QString name = QString::fromStdString(choice.displayName());
    const QString appPath = choice.isCustom() ? QString::fromStdString(choice.customTerminal().appPath) : QString();
    ui::Alert alert;
    alert.style = ui::Alert::Style::Warning;
    if (installed.empty()) {
        alert.title = QStringLiteral("No terminal application is installed");
        // Only a custom terminal has a path worth naming. For a built-in one the message starts
        // empty and the general advice below is all of it.
        alert.message = choice.isCustom() ? QStringLiteral("%1 cannot be found at %2. ").arg(name, appPath) : QString();
        alert.message += QStringLiteral("Runyard opens folders and runs commands in a terminal application, and finds "
                                        "none. Install %1, or Ghostty, Kitty, Alacritty or Warp; or choose the "
                                        "terminal program you use with \"Choose Other App…\" in %2.")
                             .arg(desktopTerminal, settings);
        return alert;
    }
    QStringList names;
    for (SupportedTerminal terminal : installed) names << QString::fromStdString(std::string(displayName(terminal)));
    // The names keep the order of the list passed in; for A and B the text reads "one of the
    // installed terminals (A, B) in Settings → ...".
    const QString choose = QStringLiteral("one of the installed terminals (%1) in %2").arg(names.join(QStringLiteral(", ")), settings);
    if (choice.isCustom()) {
        alert.title = QStringLiteral("%1 cannot be found").arg(name);
        // Both values go into one arg call, which replaces them in a single pass. With two chained
        // calls, a path containing "%2" would be taken for a placeholder and filled with the
        // advice.
        alert.message = QStringLiteral("Its application, %1, is missing or cannot be run. Choose it again, or choose %2.")
                            .arg(appPath, choose);
        return alert;
    }
    alert.title = QStringLiteral("%1 is not installed").arg(name);
    // The sentence is put together in pieces: the advice, an optional install hint, then the full
    // stop. The generic terminal's hint names programs that provide it; another gets a hint only
    // if it has a program name on Linux.
    alert.message = QStringLiteral("Choose ") + choose;
    if (choice.builtInTerminal() == SupportedTerminal::terminal)
        alert.message += QStringLiteral(", or install ") + desktopTerminal;
    else if (const auto program = linuxProgram(choice.builtInTerminal()))
        alert.message += QStringLiteral(", or install %1 (its program \"%2\" is not on your PATH)")
                             .arg(name, QString::fromUtf8(program->data(), qsizetype(program->size())));
    alert.message += QStringLiteral(".");
    return alert;
}

} // namespace runyard
