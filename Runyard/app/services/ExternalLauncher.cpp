/*
 * Hands URLs to the desktop's handler and starts programs that outlive the application; the
 * results report only whether the launch succeeded.
 */
#include "Runyard/app/services/ExternalLauncher.h"

#include <QDesktopServices>
#include <QProcess>

namespace runyard::ui {

bool SystemLauncher::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool SystemLauncher::startDetached(const QString& program, const QStringList& arguments,
                                   const QString& workingDirectory) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // An empty directory leaves the child in this process's working directory.
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    return process.startDetached();
}

} // namespace runyard::ui
