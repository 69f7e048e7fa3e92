#pragma once
// Installs the Claude Code skill and agent (three Markdown files shipped in resources/RunyardSkill
// beside the executable) under ~/.claude, removes them, and at launch replaces an installed copy
// when the app carries a newer one. One shared instance (main thread).
//
// install() and uninstall() throw InstallError (SkillInstallError for missing bundle files); what()
// is the user-facing message. Files are written through a temporary name and renamed into place;
// nothing is ever deleted recursively.
#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "Runyard/integrations/InstallError.h"

namespace runyard {

class SkillInstallManager : public QObject {
    Q_OBJECT

  public:
    struct Locations {
        std::filesystem::path home;      // ~/.claude is made here
        std::filesystem::path resources; // the folder that holds RunyardSkill/
    };
    // The home folder and "resources" beside the running executable.
    static Locations defaultLocations();

    static SkillInstallManager& shared();
    explicit SkillInstallManager(Locations locations, QObject* parent = nullptr);

    bool isInstalled() const { return isInstalled_; }
    // Every file is found in the resources (worked out on every call).
    bool isBundleAvailable() const;

    QString installPath() const { return QStringLiteral("~/.claude/skills/ask-runyard"); }
    QString agentPath() const { return QStringLiteral("~/.claude/agents/runyard.md"); }

    std::filesystem::path claudeRoot() const { return locations_.home / ".claude"; }
    std::filesystem::path skillDirectory() const { return claudeRoot() / "skills" / "ask-runyard"; }
    std::filesystem::path installedMarker() const { return skillDirectory() / "SKILL.md"; }
    std::filesystem::path legacySkillDirectory() const { return claudeRoot() / "skills" / "runyard"; }

    void refreshStatus();
    void install();
    void uninstall();
    // At launch: reinstalls when the app's SKILL.md is newer than the installed one, installs when
    // only an earlier release's folder is there. True when it installed; never throws.
    bool refreshInstalledSkill();

    // A file of the resources by name: the RunyardSkill folders first, then a walk of the resources
    // (names compared without case).
    std::optional<std::filesystem::path> locateBundleFile(const QString& bundledName) const;
    // The legacy folder exists and holds nothing but files named like ours.
    bool hasLegacySkill() const;

    // The "version:" of the front matter; none when there is none.
    static std::optional<QString> readVersion(const std::filesystem::path& file);
    static std::optional<QString> versionFromText(const QString& text);
    // Dotted numbers compared position by position; parts that are not numbers count 0.
    static bool isNewerVersion(const std::optional<QString>& appVersion,
                               const std::optional<QString>& installedVersion);

  signals:
    void isInstalledChanged(bool installed);

  private:
    void removeLegacySkill();
    void setInstalled(bool value);

    Locations locations_;
    bool isInstalled_ = false;
};

} // namespace runyard
