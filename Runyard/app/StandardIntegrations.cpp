// The menus' integrations over the process-wide installers, the update manager and the terminal
// launcher.
#include "Runyard/app/AppIntegrations.h"
#include "Runyard/engine/settings/TerminalAppManager.h"
#include "Runyard/integrations/CLIInstallManager.h"
#include "Runyard/integrations/SkillInstallManager.h"
#include "Runyard/integrations/TerminalLauncher.h"
#include "Runyard/integrations/UpdateManager.h"

namespace runyard {

namespace {

// Forwards each menu request to the manager or function that owns the work and keeps no copy of
// their state, so every getter reads the current value. Changes in the managers are relayed as the
// single changed() signal, which doesn't say what changed; listeners have to read the getters
// again.
class StandardIntegrations final : public AppIntegrations {
  public:
    StandardIntegrations() {
        // The update manager exists from start-up on; the installers are made when first read.
        connect(&UpdateManager::shared(), &UpdateManager::canCheckForUpdatesChanged, this, &AppIntegrations::changed);
    }

    bool isCliInstalled() const override { return cli().isInstalled(); }
    bool isCliPathConfigured() const override { return cli().isPathConfigured(); }
    void installCli() override { cli().install(); }
    void uninstallCli() override { cli().uninstall(); }
    // The callback is handed on with its context object; when it runs is up to the installer.
    void afterCliPathDecision(QObject* context, std::function<void()> then) override {
        cli().whenPathDecided(context, std::move(then));
    }
    QString shellName() const override { return CLIInstallManager::shellName(); }
    QString shellConfigFile() const override { return CLIInstallManager::shellConfigFile(); }

    bool isSkillInstalled() const override { return skill().isInstalled(); }
    bool isSkillBundleAvailable() const override { return skill().isBundleAvailable(); }
    void installSkill() override { skill().install(); }
    void uninstallSkill() override { skill().uninstall(); }
    bool refreshInstalledSkill() override { return skill().refreshInstalledSkill(); }
    QString skillInstallPath() const override { return skill().installPath(); }
    QString skillAgentPath() const override { return skill().agentPath(); }

    bool canCheckForUpdates() const override { return UpdateManager::shared().canCheckForUpdates(); }
    void checkForUpdates() override { UpdateManager::shared().checkForUpdates(); }

    std::vector<TerminalChoice> availableTerminals() const override { return TerminalAppManager::availableTerminals(); }
    void openInTerminal(const TerminalChoice& terminal, const QString& directory) override {
        // The qualification is needed: inside the class the plain name finds this member and hides
        // the free function. The same holds for runInTerminal() below.
        runyard::openInTerminal(terminal, directory);
    }
    void runInTerminal(const TerminalChoice& terminal, const QString& displayName, const QString& directory,
                       const std::optional<QString>& preCommand, const QString& command) override {
        runyard::runInTerminal(terminal, displayName, directory, preCommand, command);
    }

  private:
    // All access to the command-line installer goes through here, so its signals are connected
    // before the first value is returned. The flag makes that happen once; without it each getter
    // call would add two more connections, and one change would emit changed() many times over.
    CLIInstallManager& cli() const {
        CLIInstallManager& manager = CLIInstallManager::shared();
        if (!cliConnected_) {
            cliConnected_ = true;
            connect(&manager, &CLIInstallManager::isInstalledChanged, this, &AppIntegrations::changed);
            connect(&manager, &CLIInstallManager::isPathConfiguredChanged, this, &AppIntegrations::changed);
        }
        return manager;
    }
    // Works like cli(), with its own flag, so reading one installer's state does not create the
    // other.
    SkillInstallManager& skill() const {
        SkillInstallManager& manager = SkillInstallManager::shared();
        if (!skillConnected_) {
            skillConnected_ = true;
            connect(&manager, &SkillInstallManager::isInstalledChanged, this, &AppIntegrations::changed);
        }
        return manager;
    }
    // Mutable because the const getters make the connections on first use.
    mutable bool cliConnected_ = false;
    mutable bool skillConnected_ = false;
};

} // namespace

AppIntegrations& standardIntegrations() {
    // Built on the first call, which also creates the update manager through the constructor. The
    // object is never deleted, so the reference stays valid until the process ends and no
    // destructor runs among the other statics at exit.
    static StandardIntegrations* integrations = new StandardIntegrations;
    return *integrations;
}

} // namespace runyard
