/*
 * Hands URLs to the desktop and converts Qt strings to the byte strings spawnDetached takes.
 */
#include "Runyard/services/ExternalLauncher.h"

#include <QDesktopServices>
#include <QFile>

#include "Runyard/services/DetachedSpawn.h"

namespace runyard::ui {

bool SystemLauncher::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool SystemLauncher::startDetached(const QString& program, const QStringList& arguments,
                                   const QString& workingDirectory) {
    std::vector<std::string> words;
    words.reserve(size_t(arguments.size()));
    // The same encoding as for the program and folder, so a path among the arguments names the
    // same file.
    for (const QString& argument : arguments) words.push_back(QFile::encodeName(argument).toStdString());
    // True means the program started, not that it succeeded.
    return spawnDetached(QFile::encodeName(program).toStdString(), words,
                         QFile::encodeName(workingDirectory).toStdString())
        .started();
}

} // namespace runyard::ui
