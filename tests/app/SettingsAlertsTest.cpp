// Settings that cannot be written: the user is told when the app starts, and again when a save fails.
#include <filesystem>

#include "tests/app/ShellTestSupport.h"

namespace runyard::test {
namespace {

TEST_F(ShellTest, SettingsThatCannotBeWrittenAreReportedAtStartAndWhenASaveFails) {
    // A folder where the settings file belongs.
    const auto file = env.configHome() / "blocked.json";
    std::filesystem::create_directories(file);
    settings = std::make_unique<SettingsStore>(file);
    makeShell();
    shell->start();
    ASSERT_TRUE(waitFor([&] { return !fakes.dialogs.pendingAlerts.empty(); }));
    const QString atStart = fakes.dialogs.pendingAlerts.front().alert.message;
    EXPECT_TRUE(atStart.contains(QString::fromStdString(file.string()))) << atStart.toStdString();
    EXPECT_TRUE(atStart.contains(QStringLiteral("Is a directory"))) << atStart.toStdString();
    fakes.dialogs.answerAlert(0);

    // A change is saved at once, and the save fails.
    settings->setOutputFontSize(15);
    ASSERT_TRUE(waitFor([&] { return !fakes.dialogs.pendingAlerts.empty(); }));
    const QString onSave = fakes.dialogs.pendingAlerts.front().alert.message;
    EXPECT_TRUE(onSave.contains(QStringLiteral("Failed to save settings: "))) << onSave.toStdString();
    EXPECT_TRUE(onSave.contains(QStringLiteral("Is a directory"))) << onSave.toStdString();
    fakes.dialogs.answerAlert(0);
}

} // namespace
} // namespace runyard::test
