#pragma once
// What the menus need of the integrations: the command-line tool and skill installers, the update
// check, and the external terminals. One interface so the menus can be tested with a fake. Installers
// report failures by throwing an exception whose what() is the user-facing message.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "Runyard/engine/settings/TerminalTypes.h"

namespace runyard {

class AppIntegrations : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // --- The command-line tool ---
    virtual bool isCliInstalled() const = 0;
    virtual bool isCliPathConfigured() const = 0;
    virtual void installCli() = 0;
    virtual void uninstallCli() = 0;
    // Calls `then` once isCliPathConfigured() answers for the last install or removal (the login-shell
    // probe behind it runs in the background); not at all when `context` is gone by then.
    virtual void afterCliPathDecision(QObject* context, std::function<void()> then) {
        (void)context;
        then();
    }
    virtual QString shellName() const = 0;
    virtual QString shellConfigFile() const = 0;

    // --- The Claude Code skill and agent ---
    virtual bool isSkillInstalled() const = 0;
    virtual bool isSkillBundleAvailable() const = 0;
    virtual void installSkill() = 0;
    virtual void uninstallSkill() = 0;
    virtual bool refreshInstalledSkill() = 0;
    virtual QString skillInstallPath() const = 0;
    virtual QString skillAgentPath() const = 0;

    // --- Updates ---
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;

    // --- External terminals ---
    virtual std::vector<TerminalChoice> availableTerminals() const = 0;
    virtual void openInTerminal(const TerminalChoice& terminal, const QString& directory) = 0;
    virtual void runInTerminal(const TerminalChoice& terminal, const QString& displayName, const QString& directory,
                               const std::optional<QString>& preCommand, const QString& command) = 0;

  signals:
    // Any of the installers' or the updater's state changed.
    void changed();
};

// The process-wide integrations over the real installers, updater and terminal launcher.
AppIntegrations& standardIntegrations();

} // namespace runyard
