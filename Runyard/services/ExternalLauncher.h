#pragma once
// Everything that hands work to another program: opening a URL (web pages, mail, folders in the file
// manager) and starting a detached program. Tests substitute a recording fake.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace runyard::ui {

class ExternalLauncher {
  public:
    virtual ~ExternalLauncher() = default;
    // Opens the URL with the desktop's handler; false when none took it.
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts the program detached from the app, in `workingDirectory` when it is not empty; false
    // when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory) = 0;
};

// QDesktopServices for URLs; detached programs are started with posix_spawn (DetachedSpawn.h), which
// reports a program that is missing or cannot be executed, or a folder that cannot be entered.
class SystemLauncher final : public ExternalLauncher {
  public:
    bool openUrl(const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory) override;
};

} // namespace runyard::ui
