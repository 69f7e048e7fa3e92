#pragma once
// Links the command-line tool (runyard-cli beside the app's executable) into the user's PATH as
// ~/.local/bin/runyard, removes the link, and keeps two observable facts current: whether the tool
// is installed and whether ~/.local/bin is on the user's PATH. One shared instance (main thread).
//
// install() and uninstall() throw InstallError (CLIInstallError for a missing tool or a file or folder
// in the link's place); what() is the user-facing message. They refresh the flags on success.
#include <QObject>
#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Runyard/integrations/InstallError.h"

namespace runyard {

class CLIInstallManager : public QObject {
    Q_OBJECT

  public:
    struct Locations {
        std::filesystem::path home;          // the user's home folder
        std::filesystem::path toolDirectory; // the folder that holds runyard-cli
    };
    // The home folder and the folder of the running executable.
    static Locations defaultLocations();

    // The process-wide installer. Creating an installer refreshes the flags in the background.
    static CLIInstallManager& shared();
    explicit CLIInstallManager(Locations locations, QObject* parent = nullptr);
    ~CLIInstallManager() override;

    bool isInstalled() const { return isInstalled_; }
    bool isPathConfigured() const { return isPathConfigured_; }
    // A probe of the login shell is running in the background (refreshStatusInBackground()).
    bool isRefreshing() const { return pendingProbe_ != nullptr; }

    // "~/.local/bin/runyard": display text only.
    QString installPath() const { return QStringLiteral("~/.local/bin/runyard"); }
    std::filesystem::path binDirectory() const { return locations_.home / ".local" / "bin"; }
    std::filesystem::path symlinkPath() const { return binDirectory() / "runyard"; }
    // runyard-cli in the tool folder, when a file is there.
    std::optional<std::filesystem::path> toolExecutablePath() const;
    bool isToolExecutableAvailable() const { return toolExecutablePath().has_value(); }

    // Sets both flags now; the login-shell probe, when needed, is waited for (at most its time limit).
    void refreshStatus();
    // Sets isInstalled now and isPathConfigured from the quick tests; when those fail, the probe runs
    // on another thread and the flag follows when it ends. Never waits for a shell.
    void refreshStatusInBackground();

    // Both change the link at once and refresh the flags as refreshStatusInBackground() does: the
    // login-shell probe, when needed, never runs on the calling thread.
    void install();
    void uninstall();
    // Calls `call` once the PATH decision of the last refresh is made: now when no probe runs, else when
    // the probe ends (and not at all when `context` is gone by then).
    void whenPathDecided(QObject* context, std::function<void()> call);

    // The shell's name and its start-up file, for advice texts.
    static QString shellName();
    static QString shellConfigFile();
    // The line that puts ~/.local/bin on the PATH of that shell.
    static QString pathLine();

    // --- The PATH decision, exposed for tests ---
    // PATH holds the directory (entries split at ":", empty ones skipped, a leading "~" expanded).
    bool pathContains(const std::optional<QString>& path, const std::filesystem::path& directory) const;
    // One of ~/.zshrc, ~/.zprofile, ~/.bashrc, ~/.bash_profile, ~/.profile mentions ".local/bin" (only
    // regular files up to 1 MiB are read).
    bool startupFilesMention() const;

  signals:
    void isInstalledChanged(bool installed);
    void isPathConfiguredChanged(bool configured);
    void isRefreshingChanged(bool refreshing);

  private:
    struct Probe;
    void setInstalled(bool value);
    void setPathConfigured(bool value);
    bool quickPathDecision() const;
    void finishPathDecision(const std::optional<QString>& probed);

    Locations locations_;
    bool isInstalled_ = false;
    bool isPathConfigured_ = false;
    std::optional<QString> cachedLoginShellPath_;
    std::shared_ptr<Probe> pendingProbe_;
};

} // namespace runyard
