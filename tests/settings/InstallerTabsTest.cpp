/*
 * Drives the command-line tool tab and the agent skill tab over real installers that work in a
 * temporary home, and checks the outcome in the widgets, on disk and in the fixture's recorded
 * alerts and clipboard. A test that needs another shell, tool folder or set of resources changes
 * it in the fixture before it builds the view. The fixture is declared before the view, so the
 * view is destroyed first and its reference to the installer stays valid.
 */
#include <gtest/gtest.h>

#include "Runyard/design/Colors.h"
#include "Runyard/settings/AIAgentSettingsView.h"
#include "Runyard/settings/CLIToolsSettingsView.h"
#include "Runyard/settings/InstallStatusBadge.h"
#include "tests/settings/SettingsTestSupport.h"

namespace runyard {
namespace {

using testing::child;
using testing::shown;
using testing::SettingsFixture;
namespace fs = std::filesystem;

// ASSERT_TRUE returns from this helper only: after a failed click the calling test runs on, and
// its later expectations may fail as a result.
void click(QWidget* root, const char* name) {
    auto* button = child<QAbstractButton>(root, name);
    ASSERT_TRUE(button && shown(button) && button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

TEST(CLIToolsTab, InstallingShowsPathAdviceForTheShellAndTheQuickReference) {
    SettingsFixture f;
    // Prints the same PATH as the fixture's login-shell, without ~/.local/bin; the file name is
    // what differs, and the advice expected below is fish's.
    f.env.set("SHELL", testing::writeExecutable(f.bin / "fish", "printf '%s' \"__RY_PATH__/usr/bin\"\n").string());
    CLIToolsSettingsView view(*f.cli);
    view.resize(480, 900);
    view.show();
    auto* badge = child<InstallStatusBadge>(&view, "cliStatusBadge");
    EXPECT_EQ(badge->text(), "Not Installed");
    EXPECT_FALSE(shown(child<QWidget>(&view, "quickReferenceSection")));
    EXPECT_FALSE(shown(child<QWidget>(&view, "pathSetupSection")));
    EXPECT_FALSE(shown(child<QWidget>(&view, "cliMissingLabel")));

    click(&view, "installCliButton");
    EXPECT_EQ(badge->text(), "Installed");
    EXPECT_EQ(badge->color(), design::Color::accentGreen());
    EXPECT_TRUE(fs::is_symlink(f.env.home() / ".local/bin/runyard"));
    EXPECT_EQ(testing::labelText(&view, "cliInstallPathLabel"), "~/.local/bin/runyard");
    EXPECT_EQ(testing::labelText(&view, "cliPathStateLabel"), "~/.local/bin is not in PATH");
    EXPECT_TRUE(shown(child<QWidget>(&view, "pathSetupSection")));
    EXPECT_EQ(testing::labelText(&view, "pathAdviceLabel"), "Add this line to your ~/.config/fish/config.fish:");
    EXPECT_EQ(testing::labelText(&view, "pathLineLabel"), "set -Ux fish_user_paths $HOME/.local/bin $fish_user_paths");
    EXPECT_EQ(testing::labelText(&view, "sourceAdviceLabel"), "Then restart your terminal or run: source ~/.config/fish/config.fish");
    EXPECT_TRUE(shown(child<QWidget>(&view, "quickReferenceSection")));
    EXPECT_EQ(cliQuickReference().size(), 11u);
    EXPECT_TRUE(testing::labelText(&view, "quickReferenceNote").contains("run accepts --dir and --name"));

    click(&view, "copyPathLineButton");
    EXPECT_EQ(f.fakes.clipboard.text(), "set -Ux fish_user_paths $HOME/.local/bin $fish_user_paths");

    click(&view, "removeCliButton");
    EXPECT_EQ(badge->text(), "Not Installed");
    EXPECT_FALSE(shown(child<QWidget>(&view, "quickReferenceSection")));
    // symlink_status looks at the link itself, so a dangling link left behind would still count as
    // existing; a plain exists() would follow it and miss that.
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.env.home() / ".local/bin/runyard")));
}

TEST(CLIToolsTab, MissingToolDisablesInstallAndFailuresAreAlerts) {
    SettingsFixture f;
    fs::remove(f.tools / "runyard-cli");
    CLIToolsSettingsView view(*f.cli);
    view.show();
    EXPECT_FALSE(child<QWidget>(&view, "installCliButton")->isEnabled());
    EXPECT_TRUE(shown(child<QWidget>(&view, "cliMissingLabel")));
    EXPECT_FALSE(shown(child<QWidget>(&view, "pathSetupSection")));

    // A user's file in the link's place: the error is shown and the file kept.
    testing::writeExecutable(f.tools / "runyard-cli", "exit 0\n");
    // install() is called directly because click() insists on an enabled button, and this one was
    // last seen disabled.
    test::writeFile(f.env.home() / ".local/bin/runyard", "mine");
    view.install();
    ASSERT_EQ(f.fakes.dialogs.alerts.size(), 1u);
    EXPECT_EQ(f.fakes.dialogs.alerts[0].title, "Installation Error");
    EXPECT_TRUE(f.fakes.dialogs.alerts[0].message.contains("did not make"));
    EXPECT_TRUE(view.installError().has_value());
    // The error lasts until its alert is answered, so it is checked on both sides of this call.
    f.fakes.dialogs.answerAlert(0);
    EXPECT_FALSE(view.installError().has_value());
    EXPECT_EQ(test::readFile(f.env.home() / ".local/bin/runyard"), "mine");
}

TEST(CLIToolsTab, ShowingTheTabNeverWaitsForTheLoginShell) {
    SettingsFixture f;
    // Without this wait, the isRefreshing() check below could be met by the fixture's own refresh
    // instead of the one that showing the view starts.
    ASSERT_TRUE(test::waitFor([&] { return !f.cli->isRefreshing(); }, 20000)); // the first refresh, with the quick shell
    f.env.set("SHELL", testing::writeExecutable(f.bin / "slow", "sleep 3\nprintf '%s' \"__RY_PATH__$HOME/.local/bin\"\n").string());
    fs::create_directories(f.env.home() / ".local/bin");
    fs::create_symlink(f.tools / "runyard-cli", f.env.home() / ".local/bin/runyard");
    CLIToolsSettingsView view(*f.cli);
    view.show(); // returns at once: the probe answers later
    EXPECT_TRUE(f.cli->isRefreshing());
    // Still the first refresh's answer (/usr/bin); the slow shell's answer, which has
    // ~/.local/bin, replaces it about three seconds later.
    EXPECT_EQ(testing::labelText(&view, "cliPathStateLabel"), "~/.local/bin is not in PATH");
    EXPECT_TRUE(test::waitFor([&] { return testing::labelText(&view, "cliPathStateLabel") == "~/.local/bin is in PATH"; }, 20000))
        << testing::labelText(&view, "cliPathStateLabel").toStdString();
    // The link is installed here too, but with its folder in PATH there is nothing to advise.
    EXPECT_FALSE(shown(child<QWidget>(&view, "pathSetupSection")));
}

TEST(AIAgentsTab, InstallsRemovesAndFollowsOutsideChanges) {
    SettingsFixture f;
    AIAgentSettingsView view(*f.skill);
    view.show();
    auto* badge = child<InstallStatusBadge>(&view, "skillStatusBadge");
    EXPECT_EQ(badge->text(), "Not Installed");
    EXPECT_FALSE(shown(child<QWidget>(&view, "skillMissingLabel")));
    click(&view, "installSkillButton");
    EXPECT_EQ(badge->text(), "Installed");
    EXPECT_EQ(testing::labelText(&view, "skillPathLabel"), "~/.claude/skills/ask-runyard");
    EXPECT_EQ(testing::labelText(&view, "agentPathLabel"), "~/.claude/agents/runyard.md");
    EXPECT_TRUE(shown(child<QWidget>(&view, "removeSkillButton")));
    EXPECT_FALSE(shown(child<QWidget>(&view, "installSkillButton")));

    // Deleted outside the app: the tab shows it when it is shown again.
    fs::remove(f.env.home() / ".claude/skills/ask-runyard/SKILL.md");
    // show() on a visible widget does nothing, so the view must be hidden first to be shown again.
    // Only SKILL.md was deleted, and that alone turns the badge back.
    view.hide();
    view.show();
    EXPECT_EQ(badge->text(), "Not Installed");

    // This click also proves that the install button came back, since click() fails on a hidden
    // one.
    click(&view, "installSkillButton");
    click(&view, "removeSkillButton");
    EXPECT_EQ(badge->text(), "Not Installed");
    EXPECT_FALSE(fs::exists(f.env.home() / ".claude/agents/runyard.md"));
}

TEST(AIAgentsTab, MissingFilesDisableInstall) {
    SettingsFixture f;
    // One absent file out of the fixture's three is enough to disable installing.
    fs::remove(f.resources / "RunyardSkill/agents/runyard.md");
    AIAgentSettingsView view(*f.skill);
    view.show();
    EXPECT_FALSE(child<QWidget>(&view, "installSkillButton")->isEnabled());
    EXPECT_TRUE(shown(child<QWidget>(&view, "skillMissingLabel")));
    // Goes past the disabled button to check that install() itself also reports the absent files.
    view.install();
    ASSERT_EQ(f.fakes.dialogs.alerts.size(), 1u);
    EXPECT_EQ(f.fakes.dialogs.alerts[0].message, "Skill files not found in app bundle. Try rebuilding the application.");
}

} // namespace
} // namespace runyard
