// The main window's menus, item by item, as the selection and its status change.
#include <QAction>
#include <algorithm>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSignalSpy>

#include "Runyard/app/CatalogueRestore.h"
#include "Runyard/app/MainMenus.h"
#include "Runyard/app/MenuText.h"
#include "Runyard/settings/CatalogueExport.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/gui_support/HeldKey.h"

namespace runyard::test {
namespace {

// Drives the main window's menus against fake services and checks titles, visibility, enabled
// state and what a chosen item does. Items are looked up by their displayed text, mostly through
// commands(), which first runs the event loop because a change in state or status only queues an
// update of the menu. Some tests keep an action's pointer across changes instead, to prove that
// items are updated in place or to look at them before the queued update has run. Effects are read
// from the shell's state and from the fake clipboard, launcher, dialogs and integrations. The last
// tests start the shell and send key events, since shortcuts need an active window.
QAction* find(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->text() == title) return action;
    // Hidden items take part in the search, so null means that no item carries this exact text,
    // not that the item is out of sight.
    return nullptr;
}

// The titles of the items a user sees, in order; separators as "-".
QStringList visibleTitles(QMenu* menu) {
    QStringList titles;
    // Hidden separators are skipped like other hidden items, so comparing the whole list also
    // shows that no stray separator is left between groups.
    for (QAction* action : menu->actions())
        if (action->isVisible()) titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

class MenusTest : public ShellTest {
  protected:
    // The shell is made here but not started. Tests that need an active window for real key
    // delivery call shell->start() themselves.
    void SetUp() override {
        ShellTest::SetUp();
        makeShell();
    }
    MainMenus& menus() { return window().menus(); }
    // The Commands menu after the current turn of the event loop, which brings it up to date.
    QMenu* commands() {
        // Without this turn a lookup would see the titles and visibility of the previous state.
        // Tests that count updates read menus().commandsMenu() directly after their own turn
        // instead.
        QCoreApplication::processEvents();
        return menus().commandsMenu();
    }
};

TEST_F(MenusTest, PerProcessItemsFollowTheSelectedStatus) {
    struct Case {
        ProcessStatus status;
        bool stop, restart, dismiss;
    };
    // The stop column also stands for Force Stop. A restarting entry offers Restart but not
    // Dismiss, and a starting one offers none of the three. One entry passes through the rows in
    // turn, so items are also seen to disappear: Restart is shown for restarting(3) and hidden for
    // running() in the next row.
    const Case cases[] = {
        {ProcessStatus::stopped(), false, true, true},       {ProcessStatus::crashed(1), false, true, true},
        {ProcessStatus::restarting(3), false, true, false},  {ProcessStatus::running(), true, false, false},
        {ProcessStatus::runningPreCommand(), true, false, false}, {ProcessStatus::starting(), false, false, false},
    };
    RunningProcessPtr entry = entryWithStatus("API", ProcessStatus::stopped());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.displayText());
        // The menu follows the status without being opened.
        entry->setStatus(c.status);
        EXPECT_EQ(find(commands(), "Stop API")->isVisible(), c.stop);
        EXPECT_EQ(find(commands(), "Force Stop API")->isVisible(), c.stop);
        EXPECT_EQ(find(commands(), "Restart API")->isVisible(), c.restart);
        EXPECT_EQ(find(commands(), "Dismiss API")->isVisible(), c.dismiss);
        // Delete stays in every status because the entry comes from a saved command; an ad hoc
        // entry hides it.
        EXPECT_TRUE(find(commands(), "Delete API")->isVisible());
        EXPECT_TRUE(find(commands(), "Edit Command...")->isEnabled());
    }
    // The loop ended with starting(), so these three items are hidden by now. Their shortcuts stay
    // set on them whatever their visibility.
    EXPECT_EQ(find(commands(), "Stop API")->shortcut(), QKeySequence("Ctrl+."));
    EXPECT_EQ(find(commands(), "Force Stop API")->shortcut(), QKeySequence("Ctrl+Shift+."));
    EXPECT_EQ(find(commands(), "Restart API")->shortcut(), QKeySequence("Ctrl+R"));
}

TEST_F(MenusTest, NothingSelectedAndAdHocSelections) {
    // The whole list is compared, so the order counts, and the per-process items must be hidden
    // and replaced by the single placeholder at the end.
    EXPECT_EQ(visibleTitles(commands()),
              QStringList({"Show Command Palette", "-", "Edit Command...", "-", "Find in Output...", "Find Next",
                           "Find Previous", "-", "No process selected"}));
    for (const char* title : {"Edit Command...", "Find in Output...", "Find Next", "Find Previous", "No process selected"})
        EXPECT_FALSE(find(commands(), title)->isEnabled()) << title;

    // The last argument makes the entry ad hoc. With no saved command behind it there is nothing
    // to edit or delete, but it can be dismissed, and its titles show the command, "echo tail",
    // instead of the name "tail".
    RunningProcessPtr adHoc = entryWithStatus("tail", ProcessStatus::stopped(), true);
    EXPECT_FALSE(find(commands(), "Edit Command...")->isEnabled());
    EXPECT_TRUE(find(commands(), "Find in Output...")->isEnabled());
    EXPECT_FALSE(find(commands(), "Delete echo tail")->isVisible());
    EXPECT_TRUE(find(commands(), "Dismiss echo tail")->isVisible());
}

TEST_F(MenusTest, NamesAreShortenedAndEscaped) {
    // The limit is 30 characters with the dots included: 30 letters stay as they are, while 31
    // become 27 letters and three dots, which is 30 again.
    EXPECT_EQ(menutext::shortName(std::string(30, 'a')), QString(30, 'a'));
    EXPECT_EQ(menutext::shortName(std::string(31, 'a')), QString(27, 'a') + "...");
    // User-perceived characters: a flag and a combining accent count once each.
    const std::string flags = std::string(29, 'x') + "\U0001F1E9\U0001F1EA";
    // 29 letters and one flag are 30 perceived characters but 33 UTF-16 units and 37 UTF-8 bytes,
    // so a count in either unit would wrongly shorten this name.
    EXPECT_EQ(menutext::shortName(flags), QString::fromStdString(flags));
    // Qt reads a single ampersand in an action's text as the mark of a mnemonic, so it has to be
    // doubled to be seen. The line break becomes a space to keep the title on one line.
    EXPECT_EQ(menutext::escaped("R&D\nline"), "R&&D line");

    entryWithStatus("R&D <b>api</b>", ProcessStatus::stopped());
    // The lookup uses the escaped text, as that is what the action holds. The angle brackets pass
    // through as typed.
    QAction* restart = find(commands(), "Restart R&&D <b>api</b>");
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(find(menus().fileMenu(), "Install Claude Code Skill && Agent")->text(), "Install Claude Code Skill && Agent");
}

TEST_F(MenusTest, ItemsActOnTheEntryTheyWereBuiltFor) {
    RunningProcessPtr first = entryWithStatus("First", ProcessStatus::stopped());
    // Taken while First is selected and triggered after Second was added, with no call to
    // commands() in between, so the pointer must stay usable when the selection moves on.
    QAction* copy = find(commands(), "Copy Working Directory");
    entryWithStatus("Second", ProcessStatus::stopped());
    copy->trigger();
    EXPECT_EQ(fakes.clipboard.text(), QString::fromStdString(workDir));

    // Edit Command reads the selection when chosen.
    state().setSelectedProcessId(first->id());
    find(commands(), "Edit Command...")->trigger();
    ASSERT_TRUE(state().commandBeingEdited());
    EXPECT_EQ(state().commandBeingEdited()->name, "First");
    EXPECT_TRUE(state().isCommandEditorVisible());

    // Find Next only raises a flag in the state here; nothing is searched by the menu itself.
    find(commands(), "Find Next")->trigger();
    EXPECT_TRUE(state().shouldFindNext());
    state().setCommandEditorVisible(false);
    find(commands(), "Dismiss First")->trigger();
    QApplication::processEvents();
    // The state is asked by id, because holding first says nothing about whether the entry is
    // still listed.
    EXPECT_EQ(state().process(first->id()), nullptr);
}

// The Commands menu's Reveal opens the folder while it exists, and nothing once it is gone.
TEST_F(MenusTest, RevealOpensOnlyAFolderThatExists) {
    RunningProcessPtr entry = entryWithStatus("Web", ProcessStatus::stopped());
    find(commands(), "Reveal in File Manager")->trigger();
    ASSERT_EQ(fakes.launcher.openedUrls.size(), 1u);
    EXPECT_EQ(fakes.launcher.openedUrls[0], QUrl::fromLocalFile(QString::fromStdString(workDir)));

    std::filesystem::remove_all(workDir);
    // The item is still found by its title without the folder. A second open would raise the count
    // from 1 to 2.
    find(commands(), "Reveal in File Manager")->trigger();
    EXPECT_EQ(fakes.launcher.openedUrls.size(), 1u);
}

TEST_F(MenusTest, RunInUsesTheCatalogueValuesOfASavedCommand) {
    RunningProcessPtr entry = entryWithStatus("Web", ProcessStatus::stopped());
    // The entry was made before this edit, so the new values expected below show that Run in
    // follows the saved command and not what the entry was created with.
    CommandConfig edited = state().savedCommands().front();
    edited.command = "npm run dev";
    edited.preCommand = "npm ci";
    state().saveCommand(edited);
    // Run in reads the stored command: the save lands on the catalogue's writer first.
    state().waitForCatalogueWrites();
    // The title of the direct item goes on with a terminal's name, so it is picked out by its
    // prefix. "Run in ..." has the same prefix and is told apart by its submenu.
    QAction* runInPreferred = nullptr;
    for (QAction* action : commands()->actions())
        if (action->text().startsWith("Run in ") && !action->menu()) runInPreferred = action;
    ASSERT_NE(runInPreferred, nullptr);
    runInPreferred->trigger();
    ASSERT_EQ(integrations.runs.size(), 1u);
    EXPECT_EQ(integrations.runs[0].command, "npm run dev");
    EXPECT_EQ(integrations.runs[0].preCommand, std::optional<QString>("npm ci"));
    EXPECT_EQ(integrations.runs[0].name, "Web");

    // An ad hoc entry has no stored command to read, so the command must come from the entry
    // itself: "echo own". The terminal chosen in the submenu is handed on by name.
    entryWithStatus("own", ProcessStatus::stopped(), true);
    QMenu* runIn = find(commands(), "Run in ...")->menu();
    find(runIn, "Kitty")->trigger();
    ASSERT_EQ(integrations.runs.size(), 2u);
    EXPECT_EQ(integrations.runs[1].command, "echo own");
    EXPECT_EQ(integrations.runs[1].terminal, "Kitty");
}

TEST_F(MenusTest, ToolInstallShowsItsMessageOnceThePathProbeHasAnswered) {
    QAction* cli = find(menus().fileMenu(), "Install CLI Tools");
    // The fake keeps the answer back in pathDecision until the test calls it, which makes the time
    // between the click and the answer something the test can look at.
    integrations.deferPathDecision = true;
    integrations.pathConfigured = false;
    cli->trigger(); // returns with the login-shell probe still running
    EXPECT_TRUE(fakes.dialogs.alerts.empty());
    ASSERT_TRUE(integrations.pathDecision);
    // The value was false at the click and is true at the answer. A message built from the earlier
    // value would give PATH advice instead of the plain success text.
    integrations.pathConfigured = true; // what the probe found
    integrations.pathDecision();
    ASSERT_EQ(fakes.dialogs.alerts.size(), 1u);
    EXPECT_EQ(fakes.dialogs.alerts[0].message,
              "CLI tools installed at ~/.local/bin/runyard\n\nYou can now use 'runyard' from your terminal.");
}

TEST_F(MenusTest, ToolAndSkillInstallers) {
    QAction* cli = find(menus().fileMenu(), "Install CLI Tools");
    // Not on the PATH with fish: the fish line is shown and copied.
    integrations.pathConfigured = false;
    integrations.shell = "fish";
    // Queued before the trigger, because the alert takes its answer while the trigger runs. Answer
    // 1 is the one after which the fish line is on the clipboard.
    fakes.dialogs.alertAnswers.push_back(1);
    cli->trigger();
    ASSERT_EQ(fakes.dialogs.alerts.size(), 1u);
    EXPECT_EQ(fakes.dialogs.alerts[0].title, "CLI Tools Installed");
    EXPECT_TRUE(fakes.dialogs.alerts[0].message.contains("set -Ux fish_user_paths $HOME/.local/bin $fish_user_paths"));
    EXPECT_EQ(fakes.clipboard.text(), "set -Ux fish_user_paths $HOME/.local/bin $fish_user_paths");
    // The same action changes its title in place, so the next trigger of cli removes the tools
    // instead of installing them.
    EXPECT_EQ(cli->text(), "Remove CLI Tools");
    EXPECT_EQ(pathLine("zsh"), "export PATH=\"$HOME/.local/bin:$PATH\"");

    // A removal that works shows nothing; one that fails shows the error.
    cli->trigger();
    EXPECT_EQ(fakes.dialogs.alerts.size(), 1u);
    EXPECT_EQ(cli->text(), "Install CLI Tools");
    // The trigger before this one removed the tools, so the next one installs again. The failure
    // text reaches the alert unchanged, and the count goes from 1 to 2.
    integrations.failure = "No tool in the app's folder";
    cli->trigger();
    ASSERT_EQ(fakes.dialogs.alerts.size(), 2u);
    EXPECT_EQ(fakes.dialogs.alerts[1].title, "CLI Tools Error");
    EXPECT_EQ(fakes.dialogs.alerts[1].message, "No tool in the app's folder");

    QAction* skill = find(menus().fileMenu(), "Install Claude Code Skill && Agent");
    integrations.bundleAvailable = false;
    // Setting a field of the fake announces nothing, so the items are refreshed by hand. The
    // update item further down is refreshed by the changed() signal instead.
    menus().refreshIntegrationItems();
    EXPECT_FALSE(skill->isEnabled());
    // bundleAvailable is still false here: a missing bundle blocks installing but must not block
    // removing what is already installed.
    integrations.skillInstalled = true;
    menus().refreshIntegrationItems();
    EXPECT_EQ(skill->text(), "Remove Claude Code Skill && Agent");
    EXPECT_TRUE(skill->isEnabled());

    QAction* updates = find(menus().appMenu(), "Check for Updates...");
    EXPECT_FALSE(updates->isEnabled());
    integrations.canCheck = true;
    emit integrations.changed();
    EXPECT_TRUE(updates->isEnabled());
}

TEST_F(MenusTest, ExportReplacesAnAgreedFileAndRefusesTheLiveCatalogue) {
    saved("API", "echo api");
    const auto target = env.root() / "export.sqlite";
    writeFile(target, "old contents");
    fakes.dialogs.fileAnswers.push_back(QString::fromStdString(target.string()));
    find(menus().fileMenu(), "Export Commands...")->trigger();
    // The export runs on the catalogue's writer, so the file and the error state may only be read
    // once that has finished.
    state().waitForCatalogueWrites();
    ASSERT_EQ(fakes.dialogs.fileChoices.size(), 1u);
    EXPECT_EQ(fakes.dialogs.fileChoices[0].suggestedName,
              "runyard-export-" + QDate::currentDate().toString("yyyy-MM-dd") + ".sqlite");
    EXPECT_FALSE(state().alertError());
    EXPECT_NE(readFile(target).substr(0, 15), "old contents");
    // An SQLite file starts with this text and a zero byte. Fifteen characters leave the zero out
    // of the comparison.
    EXPECT_EQ(readFile(target).substr(0, 15), std::string("SQLite format 3"));
    // Nothing but the export is left in the folder.
    int files = 0;
    // Counts temporary files by the start of their name. The leading dot sets them apart from the
    // name suggested to the user, and rfind from position 0 matches at the start only.
    for (const auto& item : std::filesystem::directory_iterator(env.root()))
        files += item.path().filename().string().rfind(".runyard-export-", 0) == 0;
    EXPECT_EQ(files, 0);

    const auto live = state().catalogueDatabase()->databasePath();
    // Kept to show that a refused export leaves the live catalogue the same byte for byte.
    const auto before = readFile(live);
    fakes.dialogs.fileAnswers.push_back(QString::fromStdString(live.string()));
    find(menus().fileMenu(), "Export Commands...")->trigger();
    state().waitForCatalogueWrites();
    ASSERT_TRUE(state().alertError());
    EXPECT_TRUE(state().alertError()->errorDescription().startsWith("Export Failed: "));
    EXPECT_EQ(readFile(live), before);

    // Cleared so that the next assertion cannot be met by the error of the export before it.
    state().setAlertError(std::nullopt);
    exportCatalogueReportingErrors(state(), env.root());
    state().waitForCatalogueWrites();
    ASSERT_TRUE(state().alertError());
    EXPECT_TRUE(state().alertError()->message().contains("folder"));

    state().setAlertError(std::nullopt);
    // The live file cannot be its own source. This refusal is reported before the call returns, so
    // there is no wait, and the one saved command must survive.
    restoreCatalogue(state(), live);
    ASSERT_TRUE(state().alertError());
    EXPECT_TRUE(state().alertError()->errorDescription().startsWith("Restore Failed: "));
    EXPECT_EQ(state().savedCommands().size(), 1u);
}

TEST_F(MenusTest, ChangesInOneTurnUpdateTheSameItemsOnce) {
    RunningProcessPtr first = entryWithStatus("First", ProcessStatus::stopped());
    QAction* restart = find(commands(), "Restart First");
    ASSERT_NE(restart, nullptr);
    RunningProcessPtr second = entryWithStatus("Second", ProcessStatus::running());
    // Runs the update queued by adding Second, so that the count taken next covers the burst
    // alone.
    QCoreApplication::processEvents();

    // A burst of changes in one turn: one update after it, over the items already there.
    const int before = menus().refreshCount();
    // Six changes follow, and they leave First selected, running and called Renamed. The states
    // passed on the way, such as Second being selected, must not cost an update of their own.
    state().setSelectedProcessId(first->id());
    first->setStatus(ProcessStatus::starting());
    first->setStatus(ProcessStatus::running());
    first->setDisplayName("Renamed");
    state().setSelectedProcessId(second->id());
    state().setSelectedProcessId(first->id());
    EXPECT_EQ(menus().refreshCount(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(menus().refreshCount(), before + 1);
    // Equal pointers prove that the item was retitled and not built anew, which keeps an open menu
    // and its shortcuts intact.
    EXPECT_EQ(restart, find(menus().commandsMenu(), "Restart Renamed"));
    EXPECT_FALSE(restart->isVisible());
    EXPECT_TRUE(find(menus().commandsMenu(), "Stop Renamed")->isVisible());

    // Nothing changed: no update.
    QCoreApplication::processEvents();
    EXPECT_EQ(menus().refreshCount(), before + 1);
}

TEST_F(MenusTest, TheMenuAndItsKeysNeverMeetAWaitingUpdate) {
    RunningProcessPtr entry = entryWithStatus("API", ProcessStatus::running());
    QAction* restart = find(commands(), "Restart API");
    QAction* stop = find(commands(), "Stop API");
    ASSERT_TRUE(restart && stop);
    EXPECT_FALSE(restart->isVisible());

    // Opening the menu shows the status of this very moment.
    entry->setStatus(ProcessStatus::stopped());
    // The update must happen inside this signal. The kept pointers are checked because commands()
    // would run the event loop and hide a late update.
    emit menus().commandsMenu()->aboutToShow();
    EXPECT_TRUE(restart->isVisible());
    EXPECT_FALSE(stop->isVisible());

    // A shortcut pressed before the update's turn reaches the item the new status shows.
    entry->setStatus(ProcessStatus::running());
    QCoreApplication::processEvents();
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    // Qt does not trigger a hidden action by its shortcut, so the key below can only count if the
    // waiting update runs before the key is matched.
    ASSERT_FALSE(restart->isVisible());
    QSignalSpy restarts(restart, &QAction::triggered);
    entry->setStatus(ProcessStatus::stopped());
    QTest::keyClick(&window(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(restarts.count(), 1);
    EXPECT_TRUE(restart->isVisible());
    // The shortcut really restarted the entry, so its process is ended before the fixture goes.
    engine().forceStop(entry);
    EXPECT_TRUE(waitFor([&] { return !entry->status().isActive(); }));
}

// A held Ctrl+R on a crashed entry, sent as X11 does (release–press pairs of one time, not flagged as
// repeats): one restart, not one per repeat. The repeats meet the window's own Ctrl+R while the entry
// runs, and the menu's Restart item while it stays crashed (a command that cannot start).
TEST_F(MenusTest, AHeldCtrlRRestartsOnce) {
    // Through the shortcuts first, as the window system delivers keys.
    auto send = [&](QEvent::Type type, quint64 time) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window();
        sendKeyAsTheWindowSystemDoes(target, type, Qt::Key_R, Qt::ControlModifier, time);
    };
    // Every line of a restart, asked for ("Restarting (sending SIGTERM)") or begun ("Restarting... (restart #n)").
    auto restarts = [](const RunningProcess& entry) {
        const auto lines = entry.outputBuffer().toArray();
        // A restart of a crashed entry adds one such line and a restart of a running entry adds
        // two, so the count for API goes from 1 to 2 at the press and to 3 once the old run has
        // ended.
        return std::count_if(lines.begin(), lines.end(),
                             [](const OutputLine& line) { return line.text.find("Restarting") != std::string::npos; });
    };
    // The status is set before the entry is added and selected, so it arrives already crashed,
    // with Restart on offer.
    auto crashedEntry = [&](const std::string& name, const std::string& command) {
        RunningProcessPtr entry = RunningProcess::createFromCommand(saved(name, command), std::nullopt, 100);
        entry->setStatus(ProcessStatus::crashed(1));
        state().appendProcess(entry);
        state().setSelectedProcessId(entry->id());
        return entry;
    };
    RunningProcessPtr api = crashedEntry("API", "exec sleep 60");
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

    send(QEvent::KeyPress, 1000);
    // exec puts sleep in the shell's place, so this program name shows that the run has truly
    // begun and the repeats will meet a running entry.
    ASSERT_TRUE(waitFor([&] { return programOf(*api) == "sleep"; }));
    quint64 time = holdKeyAsX11Does(send, 1000);
    EXPECT_EQ(restarts(*api), 1);

    // A new press after a pause restarts the running entry: asked for, then begun.
    send(QEvent::KeyPress, time + 400);
    send(QEvent::KeyRelease, time + 470);
    EXPECT_EQ(restarts(*api), 2);
    EXPECT_TRUE(waitFor([&] { return restarts(*api) == 3 && programOf(*api) == "sleep"; }));
    engine().forceStop(api);

    // An entry that crashes again at once keeps offering Restart in the menu: the repeats still do nothing.
    RunningProcessPtr broken = crashedEntry("Broken", "   ");
    time += 2000;
    send(QEvent::KeyPress, time);
    // No wait is needed: the blank command fails within the key press itself, leaving the entry
    // crashed again.
    ASSERT_EQ(restarts(*broken), 1);
    ASSERT_TRUE(broken->status().is(ProcessStatus::Kind::crashed));
    time = holdKeyAsX11Does(send, time);
    EXPECT_EQ(restarts(*broken), 1);
    EXPECT_TRUE(waitFor([&] { return !api->status().isActive(); }));
}

TEST_F(MenusTest, NoTwoActionsOfTheMainWindowShareAShortcut) {
    entryWithStatus("API", ProcessStatus::crashed(1));
    // Items released with deleteLater stay children of the window until this event is delivered,
    // and findChildren would report their shortcuts as doubles.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the menus' earlier items
    QSet<QString> seen;
    for (QAction* action : window().findChildren<QAction*>()) {
        if (action->shortcut().isEmpty()) continue;
        const QString key = action->shortcut().toString();
        EXPECT_FALSE(seen.contains(key)) << key.toStdString();
        seen.insert(key);
        EXPECT_FALSE(action->autoRepeat()) << action->text().toStdString();
    }
    // These two show that the loop really met the window's shortcuts and did not pass on an empty
    // set.
    EXPECT_TRUE(seen.contains("Ctrl+Q"));
    EXPECT_TRUE(seen.contains("Ctrl+K"));
}

} // namespace
} // namespace runyard::test
