/*
 * Installs skill files from a made-up bundle into a temporary home and checks what is copied,
 * removed, replaced or left alone. Skill sets up both places, and make() builds a manager that
 * knows nothing but those two paths. Much of the checking concerns ownership: the manager may
 * remove its own files, but a user's file, or a folder standing where a file should go, must
 * survive. The rest covers the launch refresh, which reads the version from the front matter of
 * the bundled and the installed SKILL.md and compares them. The last test turns to the files that
 * really ship.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Runyard/integrations/SkillInstallManager.h"
#include "tests/integrations/IntegrationFixtures.h"
#include "tests/support/Unprivileged.h"

namespace runyard {
namespace {

namespace fs = std::filesystem;
using testing::errorOf;

// The member order matters: both paths are built from env, so it must come first. The tests
// declare the fixture before the manager, which is therefore destroyed while the folders still
// exist.
struct Skill {
    test::TempEnvironment env;
    fs::path resources = env.root() / "resources";
    fs::path claude = env.home() / ".claude";

    // The version ends up in the front matter of the bundled SKILL.md, where the launch refresh
    // looks for it.
    explicit Skill(const std::string& version = "1.3.0") {
        test::writeFile(resources / "RunyardSkill/skills/ask-runyard/SKILL.md", "---\nname: ask-runyard\nversion: " + version + "\n---\nskill\n");
        test::writeFile(resources / "RunyardSkill/skills/ask-runyard/reference/cli-reference.md", "reference\n");
        test::writeFile(resources / "RunyardSkill/agents/runyard.md", "agent\n");
    }
    std::unique_ptr<SkillInstallManager> make() {
        return std::make_unique<SkillInstallManager>(SkillInstallManager::Locations{env.home(), resources});
    }
};

TEST(SkillInstallManager, InstallsIntoAFreshHomeAndRemovesOnlyItsFiles) {
    Skill f;
    auto manager = f.make();
    QSignalSpy changed(manager.get(), &SkillInstallManager::isInstalledChanged);
    EXPECT_FALSE(manager->isInstalled());
    EXPECT_TRUE(manager->isBundleAvailable());
    manager->install();
    EXPECT_TRUE(manager->isInstalled());
    // One signal for the change from false to true, not one for each file copied.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(test::readFile(f.claude / "skills/ask-runyard/SKILL.md"), "---\nname: ask-runyard\nversion: 1.3.0\n---\nskill\n");
    EXPECT_EQ(test::readFile(f.claude / "skills/ask-runyard/reference/cli-reference.md"), "reference\n");
    EXPECT_EQ(test::readFile(f.claude / "agents/runyard.md"), "agent\n");

    // The user's own files in our folders stay, and so do the folders that still hold them.
    test::writeFile(f.claude / "skills/ask-runyard/notes.md", "mine");
    test::writeFile(f.claude / "agents/other.md", "mine");
    manager->uninstall();
    // SKILL.md is gone, so the skill reads as not installed even though its folder is still there
    // with the user's notes.
    EXPECT_FALSE(manager->isInstalled());
    EXPECT_FALSE(fs::exists(f.claude / "skills/ask-runyard/SKILL.md"));
    // This subfolder held nothing but an installed file, so it goes too, while its parent stays
    // because of notes.md.
    EXPECT_FALSE(fs::exists(f.claude / "skills/ask-runyard/reference"));
    EXPECT_FALSE(fs::exists(f.claude / "agents/runyard.md"));
    EXPECT_EQ(test::readFile(f.claude / "skills/ask-runyard/notes.md"), "mine");
    EXPECT_EQ(test::readFile(f.claude / "agents/other.md"), "mine");

    // With the notes gone, the second round leaves the skill folder empty and it is removed. The
    // agents folder stays, as other.md is still in it.
    fs::remove(f.claude / "skills/ask-runyard/notes.md");
    manager->install();
    manager->uninstall();
    EXPECT_FALSE(fs::exists(f.claude / "skills/ask-runyard"));
    EXPECT_TRUE(fs::is_directory(f.claude / "agents"));
    manager->uninstall(); // nothing installed: fine
}

TEST(SkillInstallManager, ReplacesLinksButNeverDeletesAFolderInAFilesPlace) {
    Skill f;
    auto manager = f.make();
    fs::create_directories(f.claude / "agents");
    // A dangling link: writing through it would create "gone". The link itself has to be replaced
    // by a regular file, which the last checks of this test confirm.
    fs::create_symlink(f.env.root() / "gone", f.claude / "agents/runyard.md");
    // A folder with content sits where the reference file belongs, so the install has to stop with
    // an error and must not clear the way.
    fs::create_directories(f.claude / "skills/ask-runyard/reference/cli-reference.md/precious");
    EXPECT_NE(errorOf([&] { manager->install(); }).find("a folder is in its place"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(f.claude / "skills/ask-runyard/reference/cli-reference.md/precious"));
    EXPECT_FALSE(manager->isInstalled()); // a failed install leaves the state as it was
    fs::remove_all(f.claude / "skills/ask-runyard/reference/cli-reference.md");
    manager->install();
    EXPECT_FALSE(fs::is_symlink(f.claude / "agents/runyard.md"));
    EXPECT_EQ(test::readFile(f.claude / "agents/runyard.md"), "agent\n");
    EXPECT_FALSE(fs::exists(f.env.root() / "gone"));
}

TEST(SkillInstallManager, MissingBundleFileWritesNothing) {
    Skill f;
    fs::remove(f.resources / "RunyardSkill/agents/runyard.md");
    auto manager = f.make();
    EXPECT_FALSE(manager->isBundleAvailable());
    try {
        manager->install();
        FAIL();
    } catch (const SkillInstallError& error) {
        EXPECT_STREQ(error.what(), "Skill files not found in app bundle. Try rebuilding the application.");
    }
    // Even the top folder is missing, which shows that the whole bundle is checked before anything
    // is written.
    EXPECT_FALSE(fs::exists(f.claude));
    // Found anywhere in the resources, whatever the case of its name.
    test::writeFile(f.resources / "deep/er/RUNYARD.MD", "agent elsewhere\n");
    EXPECT_EQ(manager->locateBundleFile("runyard.md"), f.resources / "deep/er/RUNYARD.MD");
    // The answer changes from false to true on the same manager, so the bundle is looked up anew
    // and not remembered.
    EXPECT_TRUE(manager->isBundleAvailable());
}

TEST(SkillInstallManager, LegacyFolderIsOursOnlyWithOurFiles) {
    Skill f;
    auto manager = f.make();
    // This folder holds only files that the skill itself installs, which is what marks it as an
    // earlier release's.
    test::writeFile(f.claude / "skills/runyard/SKILL.md", "old");
    test::writeFile(f.claude / "skills/runyard/reference/cli-reference.md", "old");
    EXPECT_TRUE(manager->hasLegacySkill());
    // Launch: not installed, an earlier release's folder: moved to the new place.
    EXPECT_TRUE(manager->refreshInstalledSkill());
    EXPECT_TRUE(manager->isInstalled());
    EXPECT_FALSE(fs::exists(f.claude / "skills/runyard"));

    test::writeFile(f.claude / "skills/runyard/SKILL.md", "old");
    // A single foreign file is enough for the folder to count as the user's, although the old
    // SKILL.md is there as well.
    test::writeFile(f.claude / "skills/runyard/my-notes.txt", "mine");
    EXPECT_FALSE(manager->hasLegacySkill());
    // Also prepares the next check: with nothing installed, only a legacy folder could make the
    // launch refresh install, and this one does not count.
    manager->uninstall();
    EXPECT_EQ(test::readFile(f.claude / "skills/runyard/my-notes.txt"), "mine");
    EXPECT_FALSE(manager->refreshInstalledSkill()); // not ours: no install at launch
    EXPECT_FALSE(manager->isInstalled());
}

TEST(SkillInstallManager, LaunchRefreshReinstallsOnlyNewerVersions) {
    // Parts compare as numbers, so 1.10 is newer than 1.9, and a missing part counts as zero, so
    // 1.3 equals 1.3.0 and is left alone. An installed file without a readable version is older
    // than any bundled one.
    struct Case {
        std::string app;
        std::string installed; // the whole installed file
        bool reinstalls;
    } cases[] = {
        {"1.3.0", "---\nversion: 1.2.9\n---\n", true},
        {"1.3.0", "---\nversion: 1.3\n---\n", false},
        {"1.10", "---\nversion: 1.9\n---\n", true},
        {"1.3.0", "no front matter\n", true},
        {"1.3.0", "---\nname: x\n---\n", true},
    };
    for (const auto& c : cases) {
        Skill f(c.app);
        auto manager = f.make();
        // Installs first so that the refresh takes the path for an installed skill, then
        // overwrites SKILL.md to give it the version under test.
        manager->install();
        test::writeFile(f.claude / "skills/ask-runyard/SKILL.md", c.installed);
        EXPECT_EQ(manager->refreshInstalledSkill(), c.reinstalls) << c.app << " over " << c.installed;
    }
    // The reverse case: a bundle without a version is never newer, so the installed 0.1 is kept.
    Skill noVersion;
    test::writeFile(noVersion.resources / "RunyardSkill/skills/ask-runyard/SKILL.md", "no version\n");
    auto manager = noVersion.make();
    manager->install();
    test::writeFile(noVersion.claude / "skills/ask-runyard/SKILL.md", "---\nversion: 0.1\n---\n");
    EXPECT_FALSE(manager->refreshInstalledSkill());
}

TEST(SkillInstallManager, ReadsTheVersionOfTheFrontMatter) {
    // The front matter starts at the first line that is --- once trimmed, even after other text,
    // and ends at the next one, so a version below it is not seen. The key may be indented but
    // must be lower case, and quotes stay part of the value. An empty value, or CR LF line ends,
    // give no version.
    struct Case {
        const char* text;
        std::optional<QString> version;
    } cases[] = {
        {"---\nversion: 1.2.3\n---\n", QString("1.2.3")},
        {"intro\n\n  ---  \nname: x\n\tversion:   \"2.0\"  \n---\n", QString("\"2.0\"")},
        {"---\nname: x\n---\nversion: 9\n", std::nullopt},
        {"---\nVersion: 1\n---\n", std::nullopt},
        {"---\r\nversion: 1.0\r\n---\r\n", std::nullopt},
        {"---\nversion:\n---\n", std::nullopt},
        {"version: 1\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SkillInstallManager::versionFromText(c.text), c.version) << c.text;
    EXPECT_FALSE(SkillInstallManager::readVersion("/no/such/SKILL.md"));
}

TEST(SkillInstallManager, ComparesVersionsNumerically) {
    // An empty part is skipped, so 1..2 reads as 1.2 and beats 1.1. A plus sign is accepted, while
    // a number too large for 64 bits does not count as a high version. Without an app version
    // nothing is newer; without an installed one, 0.1 already is.
    struct Case {
        std::optional<QString> app, installed;
        bool newer;
    } cases[] = {
        {QString("1.3.0"), QString("1.2.9"), true}, {QString("1.3"), QString("1.3.0"), false},
        {QString("1.10"), QString("1.9"), true},    {QString("1..2"), QString("1.1"), true},
        {QString("2.x"), QString("2.0"), false},    {QString("-1"), QString("0"), false},
        {QString("+2"), QString("1"), true},        {QString("99999999999999999999"), QString("1"), false},
        {std::nullopt, QString("1"), false},        {QString("0.1"), std::nullopt, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkillInstallManager::isNewerVersion(c.app, c.installed), c.newer)
            << c.app.value_or("-").toStdString() << " vs " << c.installed.value_or("-").toStdString();
}

TEST(SkillInstallManager, FailedRemovalReportsTheReason) {
    if (::geteuid() == 0) return test::runCurrentTestAsNobody(); // root ignores folder permissions
    Skill f;
    auto manager = f.make();
    manager->install();
    // Deleting a file needs write permission on its folder, so with read and execute alone the
    // removal of SKILL.md fails.
    fs::permissions(f.claude / "skills/ask-runyard", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    EXPECT_NE(errorOf([&] { manager->uninstall(); }).find("Permission denied"), std::string::npos);
    EXPECT_TRUE(manager->isInstalled());
    // Gives the write permission back, without which the folder's content could not be deleted
    // afterwards.
    fs::permissions(f.claude / "skills/ask-runyard", fs::perms::owner_all, fs::perm_options::replace);
}

// The files that ship beside the executables.
TEST(SkillInstallManager, ShippedFilesCarryAVersionAndTheToolsRealOptions) {
    test::TempEnvironment env;
    // Uses the default locations instead of the made-up bundle, so that the shipped files
    // themselves are read.
    SkillInstallManager manager(SkillInstallManager::defaultLocations());
    ASSERT_TRUE(manager.isBundleAvailable());
    auto skill = manager.locateBundleFile("SKILL.md").value();
    EXPECT_TRUE(SkillInstallManager::readVersion(skill).has_value());
    const std::string reference = test::readFile(manager.locateBundleFile("cli-reference.md").value());
    EXPECT_NE(reference.find("--dir"), std::string::npos);
    // Needed beside the check above, because a search for "--dir" would also be satisfied by
    // "--directory".
    EXPECT_EQ(reference.find("--directory"), std::string::npos);
}

} // namespace
} // namespace runyard
