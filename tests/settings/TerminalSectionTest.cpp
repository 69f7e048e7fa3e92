/*
 * Tests how the general settings page lets the user pick, add, edit and remove the terminal used
 * for external actions. Programs and desktop entries are written into the fixture's folders, the
 * page is opened, and choices are made through its widgets. Results are then read from the
 * settings store, which changes at once, or from the saved settings, which can lag behind typing
 * until pending writes are flushed. Two saved keys work together: one holds the id of the
 * preferred terminal, the other the record of a custom one.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "Runyard/settings/GeneralSettingsView.h"
#include "Runyard/settings/SettingsForm.h"
#include "Runyard/settings/TerminalAppChoice.h"
#include "Runyard/settings/TerminalSettingsSection.h"
#include "tests/settings/SettingsTestSupport.h"

namespace runyard {
namespace {

using testing::child;
using testing::SettingsFixture;
namespace fs = std::filesystem;

struct TerminalFixture : SettingsFixture {
    using SettingsFixture::SettingsFixture;
    // The section header is added here, so the body holds just the keys, and the id is given
    // without its .desktop suffix.
    fs::path desktop(const std::string& id, const std::string& body) {
        return test::writeFile(env.root() / "share/applications" / (id + ".desktop"), "[Desktop Entry]\n" + body);
    }
    std::unique_ptr<GeneralSettingsView> open() {
        // The view refers to the fixture's state, so the fixture must outlive it. The tests
        // declare the fixture first, which makes it the last to be destroyed.
        auto view = std::make_unique<GeneralSettingsView>(*state);
        view->show();
        return view;
    }
    // Picks the file in "Choose Other App…" / "Change…".
    void chooseApp(QWidget* view, const char* button, const fs::path& path) {
        // One answer is queued for one click, and it has to be there before the click opens the
        // chooser.
        fakes.dialogs.fileAnswers.push_back(QString::fromStdString(path.string()));
        QTest::mouseClick(child<QAbstractButton>(view, button), Qt::LeftButton);
    }
};

TEST(TerminalSection, PickerListsInstalledTerminalsInOrderAndWritesTheChoice) {
    TerminalFixture f;
    testing::writeExecutable(f.bin / "kitty", "exit 0\n");
    testing::writeExecutable(f.bin / "x-terminal-emulator", "exit 0\n");
    auto view = f.open();
    auto* picker = child<QComboBox>(view.get(), "terminalPicker");
    // Terminal comes first although kitty was created first, so the order is the picker's own.
    EXPECT_EQ(testing::comboTexts(picker), (QStringList{"Terminal", "Kitty"}));
    EXPECT_EQ(picker->currentText(), "Terminal"); // the default
    picker->setCurrentIndex(1);
    // Qt emits this signal for a user's choice but not for setCurrentIndex, so the test has to
    // emit it by hand for the choice to be written.
    emit picker->activated(1);
    EXPECT_EQ(f.saved()["preferredTerminalBundleId"], "net.kovidgoyal.kitty");
    EXPECT_EQ(testing::labelText(view.get(), "detectedShellLabel"), QString::fromStdString((f.bin / "login-shell").string()));
    auto* section = child<FormSection>(view.get(), "externalTerminalSection");
    EXPECT_EQ(section->footer()->text(), "Used for \"Open in\" and \"Run in\" actions in menus.");
}

TEST(TerminalSection, ChoosingABuiltInsProgramSelectsTheBuiltIn) {
    TerminalFixture f;
    testing::writeExecutable(f.bin / "kitty", "exit 0\n");
    // The entry's Exec names the program of a built-in terminal. Choosing it must store the
    // built-in's id and leave no custom record, or the same terminal could appear twice in the
    // picker.
    fs::path entry = f.desktop("kitty", "Name=kitty\nExec=kitty\nIcon=kitty\n");
    auto view = f.open();
    f.chooseApp(view.get(), "chooseTerminalAppButton", entry);
    EXPECT_EQ(f.saved()["preferredTerminalBundleId"], "net.kovidgoyal.kitty");
    EXPECT_FALSE(f.saved().contains("customTerminal"));
    EXPECT_EQ(child<QComboBox>(view.get(), "terminalPicker")->currentText(), "Kitty");
    EXPECT_EQ(f.fakes.dialogs.fileChoices[0].title, "Choose a Terminal App");
    EXPECT_EQ(f.fakes.dialogs.fileChoices[0].acceptLabel, "Choose");
    // The executable itself, too.
    f.store->setPreferredTerminalBundleId("x");
    EXPECT_EQ(interpretChosenTerminalApp(f.bin / "kitty", std::nullopt).kind, TerminalAppChoice::Kind::builtIn);
}

TEST(TerminalSection, CustomTerminalIsAddedEditedChangedAndRemoved) {
    TerminalFixture f;
    testing::writeExecutable(f.bin / "x-terminal-emulator", "exit 0\n");
    fs::path foot = testing::writeExecutable(f.env.root() / "apps/foot", "exit 0\n");
    fs::path other = testing::writeExecutable(f.env.root() / "apps/wezterm", "exit 0\n");
    auto view = f.open();
    f.chooseApp(view.get(), "chooseTerminalAppButton", foot);
    auto* picker = child<QComboBox>(view.get(), "terminalPicker");
    // The custom terminal follows the built-in one and takes its name from the executable's file
    // name.
    EXPECT_EQ(testing::comboTexts(picker), (QStringList{"Terminal", "foot"}));
    EXPECT_EQ(picker->currentText(), "foot");
    // A custom terminal has no id of its own: its path is stored as the preferred id. The same
    // string under both keys is what marks it as the default.
    EXPECT_EQ(f.saved()["preferredTerminalBundleId"], foot.string());
    EXPECT_EQ(f.saved()["customTerminal"]["appPath"], foot.string());
    // These pointers are used until the end of the test, so the section has to keep the same
    // fields when the terminal is changed or removed, and hide them instead of deleting them.
    auto* openArgs = child<QLineEdit>(view.get(), "openArgumentsField");
    auto* runArgs = child<QLineEdit>(view.get(), "runArgumentsField");
    EXPECT_TRUE(testing::shown(openArgs));
    EXPECT_TRUE(openArgs->text().isEmpty());
    // Each field is wide enough for its whole example.
    for (QLineEdit* field : {openArgs, runArgs})
        EXPECT_GE(field->width() - 12, field->fontMetrics().horizontalAdvance(field->placeholderText()))
            << field->placeholderText().toStdString();
    EXPECT_TRUE(child<FormSection>(view.get(), "externalTerminalSection")->footer()->text().contains("{script} is a script"));

    // Every keystroke updates the record; the file follows shortly after.
    openArgs->setFocus();
    QTest::keyClicks(openArgs, "--working-dir {dir}");
    // The quote is left open on purpose: half-typed text must be stored exactly as it stands,
    // without being parsed or rejected.
    QTest::keyClicks(runArgs, "-e {script} 'x");
    EXPECT_EQ(f.store->customTerminal()->openArguments, "--working-dir {dir}");
    // Typed changes are written to the file with a delay. Without this call the file could still
    // hold the earlier text.
    view->flushPendingWrites();
    EXPECT_EQ(f.saved()["customTerminal"]["runArguments"], "-e {script} 'x");

    // The same application again keeps its templates; another one starts empty.
    f.chooseApp(view.get(), "changeCustomTerminalButton", foot);
    // The template typed above survives because the chosen path equals the stored one. The next
    // choice has a different path and therefore clears it.
    EXPECT_EQ(f.store->customTerminal()->openArguments, "--working-dir {dir}");
    f.chooseApp(view.get(), "changeCustomTerminalButton", other);
    EXPECT_EQ(f.store->customTerminal()->name, "wezterm");
    EXPECT_EQ(f.store->customTerminal()->openArguments, "");
    EXPECT_TRUE(openArgs->text().isEmpty());

    // Removing the default custom terminal makes Terminal the default again.
    QTest::mouseClick(child<QAbstractButton>(view.get(), "removeCustomTerminalButton"), Qt::LeftButton);
    EXPECT_FALSE(f.saved().contains("customTerminal"));
    // The preferred id held the path of the removed program, so it has to be reset together with
    // the record, or it would name a terminal that is no longer listed.
    EXPECT_EQ(f.saved()["preferredTerminalBundleId"], "com.apple.Terminal");
    EXPECT_EQ(testing::comboTexts(picker), (QStringList{"Terminal"}));
    EXPECT_FALSE(testing::shown(openArgs));
    EXPECT_TRUE(testing::shown(child<QAbstractButton>(view.get(), "chooseTerminalAppButton")));
}

TEST(TerminalSection, RemovingWhileABuiltInIsTheDefaultKeepsIt) {
    TerminalFixture f;
    fs::path foot = testing::writeExecutable(f.env.root() / "apps/foot", "exit 0\n");
    CustomTerminal custom{"foot", "", foot.string(), "", ""};
    f.store->setCustomTerminal(custom);
    // The preferred id differs from the custom path, so removing the custom record must not touch
    // it. In the previous test the two were equal and the default was reset.
    f.store->setPreferredTerminalBundleId("net.kovidgoyal.kitty");
    auto view = f.open();
    view->terminalSection().removeCustomTerminal();
    EXPECT_EQ(f.saved()["preferredTerminalBundleId"], "net.kovidgoyal.kitty");
}

TEST(TerminalSection, ChoicesThatAreNoApplicationChangeNothing) {
    TerminalFixture f;
    // A directory with the right suffix shows that the name alone does not make a desktop entry.
    fs::path folder = f.env.root() / "apps/folder.desktop";
    fs::create_directories(folder);
    // This entry has no Exec key, so there is no program to start.
    fs::path broken = f.desktop("broken", "Name=Broken\n");
    // Written as an ordinary file, without the execute permission that writeExecutable is there to
    // give.
    fs::path notExecutable = test::writeFile(f.env.root() / "apps/plain", "text");
    fs::path missingProgram = f.desktop("missing", "Name=Missing\nExec=no-such-program-here\n");
    auto view = f.open();
    // The last path does not exist at all.
    for (const fs::path& path : {folder, broken, notExecutable, missingProgram, f.env.root() / "nothing"}) {
        f.chooseApp(view.get(), "chooseTerminalAppButton", path);
        EXPECT_FALSE(f.saved().contains("customTerminal")) << path;
        EXPECT_FALSE(f.saved().contains("preferredTerminalBundleId")) << path;
    }
    // Cancelling the chooser, likewise.
    f.fakes.dialogs.fileAnswers.push_back(std::nullopt);
    QTest::mouseClick(child<QAbstractButton>(view.get(), "chooseTerminalAppButton"), Qt::LeftButton);
    // Comparing with an empty object covers every key: neither opening the page nor any of the six
    // attempts may have written a setting.
    EXPECT_EQ(f.saved(), nlohmann::json::object());
}

} // namespace
} // namespace runyard
