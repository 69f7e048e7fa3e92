/*
 * Runs a script in Warp by writing a launch configuration, opening a URL that names it, and
 * deleting the file later. Each written path is kept in a pending set shared by two clean-ups: a
 * timer per launch and one pass when the application quits. The set has no lock, so these
 * functions must stay on one thread.
 */
#include "Runyard/integrations/WarpLaunch.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <set>

#include "Runyard/engine/logging/Log.h"
#include "Runyard/engine/supervision/ShellLauncher.h"
#include "Runyard/integrations/RunScript.h"
#include "Runyard/services/UiServices.h"
#include "shared/platform/Paths.h"
#include "shared/platform/Uuid.h"

namespace runyard::terminal {

namespace {

// Opening the URL does not wait for Warp to read the file, so the file has to outlive the call.
// Too short a delay would delete it before a slowly starting Warp gets to it.
constexpr int removalDelayMs = 10'000;

std::set<QString>& pendingConfigurations() {
    static std::set<QString> pending;
    return pending;
}

void removeConfiguration(const QString& path) {
    // Erasing first makes the removal happen once: a timer that fires after the quit pass finds no
    // entry and leaves the disk alone.
    if (pendingConfigurations().erase(path) > 0) QFile::remove(path);
}

// A double-quoted YAML scalar.
QString yamlString(const QString& value) {
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '"': out += QStringLiteral("\\\""); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0) ||
                c.unicode() == 0x2028 || c.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

} // namespace

std::filesystem::path warpLaunchConfigurationDirectory() {
    return platform::applicationSupportDirectory() / "warp-terminal" / "launch_configurations";
}

QUrl warpNewWindowUrl(const QString& directory) {
    // The folder is already percent-encoded, so it must be parsed as encoded text. "/a b" becomes
    // "%2Fa%20b", and a "&" or "#" in a folder name cannot end the path value.
    return QUrl::fromEncoded("warp://action/new_window?path=" + QUrl::toPercentEncoding(directory),
                             QUrl::StrictMode);
}

QString warpLaunchConfiguration(const QString& name, const QString& directory, const QString& shell,
                                const QString& scriptPath) {
    QuoteStyle style = quoteStyleForShell(shell);
    // Quoted twice, for two readers: first each path for the shell that runs the line, then the
    // whole line as a YAML scalar below. The order matters, as Warp undoes the YAML layer before
    // the shell sees the rest.
    QString exec = quoteForShell(shell, style) + u' ' + quoteForShell(scriptPath, style);
    QStringList lines = {QStringLiteral("---"),
                         QStringLiteral("name: ") + yamlString(name),
                         QStringLiteral("windows:"),
                         QStringLiteral("  - tabs:"),
                         QStringLiteral("    - layout:"),
                         QStringLiteral("        cwd: ") + yamlString(directory),
                         QStringLiteral("        commands:"),
                         QStringLiteral("          - exec: ") + yamlString(exec)};
    return lines.join(u'\n');
}

void launchWarp(const QString& directory, const QString& scriptPath, const std::function<void()>& openAtDirectory) {
    const QString shell = QString::fromStdString(ShellLauncher::loginShell());
    // The random part keeps launches apart, so removing one configuration cannot delete another's.
    // The same name serves as file name, as "name:" in the file and in the URL.
    const QString name = QStringLiteral("runyard-") + QString::fromStdString(platform::Uuid::random().toString());
    const std::filesystem::path folder = warpLaunchConfigurationDirectory();
    std::error_code ignored;
    // The error can be ignored because a folder that could not be made shows up below as a failed
    // open.
    platform::createPrivateDirectories(folder, ignored);
    const QString path = QString::fromStdString((folder / (name.toStdString() + ".yaml")).string());

    // The content reaches its final name only at commit, so Warp cannot find a half-written file
    // there. The chain stops at the first failing step, and the fallback then opens a plain
    // window.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly) &&
                   file.write(warpLaunchConfiguration(name, directory, shell, scriptPath).toUtf8()) >= 0 &&
                   file.commit();
    if (!written) {
        log::toOutput(log::terminals(),
                      "TerminalAppManager: Failed to write Warp launch config: " + file.errorString().toStdString());
        if (openAtDirectory) openAtDirectory();
        return;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Connected once per process; the quit pass covers the whole set, so further launches need no
    // connection of their own.
    static bool cleanupAtQuit = false;
    if (!cleanupAtQuit && QCoreApplication::instance()) {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         QCoreApplication::instance(), [] { removePendingWarpConfigurations(); });
        cleanupAtQuit = true;
    }
    // Recorded before the URL is opened, because removeConfiguration deletes only paths found in
    // the set.
    pendingConfigurations().insert(path);
    QUrl url(QStringLiteral("warp://launch/") + name);
    if (url.isValid()) ui::uiServices().launcher->openUrl(url);
    if (QCoreApplication::instance())
        QTimer::singleShot(removalDelayMs, QCoreApplication::instance(), [path] { removeConfiguration(path); });
}

void removePendingWarpConfigurations() {
    // Covers launches whose timer has not fired yet, since timers no longer run once the event
    // loop has ended.
    for (const QString& path : pendingConfigurations())
        QFile::remove(path);
    pendingConfigurations().clear();
}

} // namespace runyard::terminal
