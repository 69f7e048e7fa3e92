// What the process row's context menu does, over a real application state: duplicate, save as command,
// icons, clipboard, file manager and terminals, dismiss and delete.
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QUrl>
#include <sys/stat.h>

#include "Runyard/sidebar/ProcessActions.h"
#include "Runyard/sidebar/SidebarDelegate.h"
#include "tests/sidebar/SidebarTestSupport.h"

namespace runyard::test {
namespace {

class MenuActionsTest : public SidebarTest {
  protected:
    // Opens the row's menu and triggers the entry at `path` ("Choose Icon/Databases/Redis").
    void choose(const RunningProcessPtr& process, const QString& path) { choose(process->id(), path); }
    // With `at`, the menu opens there and the pointer moves onto each entry on the way, as a user's
    // pointer does; the menu closes before the entry acts, as a chosen menu does.
    void choose(const Uuid& rowId, const QString& path, std::optional<QPoint> at = std::nullopt) {
        QMenu* menu = list().openContextMenu(rowOf(rowId), at.value_or(QPoint(10, 10)));
        ASSERT_NE(menu, nullptr);
        QMenu* current = menu;
        const QStringList parts = path.split('/');
        for (int i = 0; i < parts.size(); ++i) {
            QAction* found = nullptr;
            for (QAction* action : current->actions())
                if (action->text().section('\t', 0, 0).replace("&&", "&") == parts[i]) found = action;
            ASSERT_NE(found, nullptr) << path.toStdString();
            if (at) {
                ASSERT_TRUE(QTest::qWaitForWindowExposed(current));
                QCursor::setPos(current->mapToGlobal(current->actionGeometry(found).center()));
                QApplication::processEvents();
            }
            if (i + 1 < parts.size()) {
                current = found->menu();
                if (at) current->popup(QCursor::pos() + QPoint(40, 0));
            } else {
                if (at) menu->close();
                found->trigger();
            }
        }
        if (list().lastContextMenu()) list().lastContextMenu()->close();
    }
    // A PATH holding only a stand-in for the desktop's default terminal.
    void onlyTheDefaultTerminal() {
        const auto bin = env.root() / "bin";
        writeFile(bin / "x-terminal-emulator", "#!/bin/sh\n");
        chmod((bin / "x-terminal-emulator").c_str(), 0755);
        env.set("PATH", bin.string());
    }
};

TEST_F(MenuActionsTest, DuplicateAddsAStoppedCopyBelowAndOpensTheEditorOnIt) {
    auto a = entry("Web", sleeper);
    auto b = entry("api");
    a->setStatus(ProcessStatus::crashed(1));
    makeView();
    choose(a, "Duplicate Command...");

    ASSERT_EQ(shownNames(), (std::vector<std::string>{"Web", "Web copy", "api"}));
    EXPECT_EQ(storedNames(), shownNames());
    auto copy = state->selectedProcess();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->displayName(), "Web copy");
    EXPECT_TRUE(copy->status().is(Kind::stopped));
    EXPECT_FALSE(copy->isAdHoc());
    ASSERT_TRUE(state->commandBeingEdited());
    EXPECT_EQ(state->commandBeingEdited()->name, "Web copy");
    EXPECT_EQ(copy->commandConfigId(), state->commandBeingEdited()->id);
    EXPECT_TRUE(state->isCommandEditorVisible());
    (void)b;
}

TEST_F(MenuActionsTest, AFailedDuplicateShowsOnlyItsAlert) {
    auto a = entry("Web", sleeper);
    makeView();
    state->catalogueDatabase()->write([](db::Connection& c) { c.execute("DROP TABLE command_configs"); });
    choose(a, "Duplicate Command...");
    state->waitForCatalogueWrites();
    ASSERT_TRUE(state->alertError());
    EXPECT_EQ(shownNames(), std::vector<std::string>{"Web"});
    EXPECT_EQ(state->savedCommands().size(), 1u);
    EXPECT_FALSE(state->isCommandEditorVisible());
    EXPECT_FALSE(state->commandBeingEdited());
}

TEST_F(MenuActionsTest, SaveAsCommandOpensTheEditorAndForgetsTheHistoryAtOnce) {
    state->recordAdHocHistory("npm run dev", workDir);
    state->recordAdHocHistory("npm run dev", "/elsewhere");
    auto h = adHoc("npm run dev");
    makeView();
    choose(h, "Save as Command...");
    ASSERT_TRUE(state->commandBeingEdited());
    const CommandConfig& prefilled = *state->commandBeingEdited();
    EXPECT_EQ(prefilled.name, "");
    EXPECT_EQ(prefilled.command, "npm run dev");
    EXPECT_EQ(prefilled.workingDirectory, workDir);
    EXPECT_FALSE(prefilled.autoRestart);
    EXPECT_EQ(prefilled.restartDelaySeconds, 5);
    EXPECT_FALSE(prefilled.preCommand);
    EXPECT_FALSE(prefilled.customIconType);
    EXPECT_TRUE(state->isCommandEditorVisible());
    EXPECT_EQ(state->pendingAdHocProcessId(), h->id());
    ASSERT_EQ(state->adHocHistory().size(), 1u);
    EXPECT_EQ(state->adHocHistory()[0].workingDirectory, "/elsewhere");

    // Saved through the editor, the entry leaves the ad-hoc part and offers the saved entries' items.
    CommandConfig named = prefilled;
    named.name = "dev";
    state->saveCommand(named);
    EXPECT_EQ(shownNames(), std::vector<std::string>{"dev"});
    EXPECT_FALSE(h->isAdHoc());
}

TEST_F(MenuActionsTest, ChooseIconSetsTheSavedCommandsTypeAndAutoDetectClearsIt) {
    auto a = entry("cache", "redis-server");
    makeView();
    choose(a, "Choose Icon/Databases/Redis");
    EXPECT_EQ(state->savedCommands()[0].customIconType, std::optional<std::string>("redis"));
    EXPECT_EQ(a->customIconType(), std::optional<std::string>("redis"));
    EXPECT_EQ(sidebar::processMenuFacts(*state, *a, {}).chosenIconType, QString("redis"));
    choose(a, "Choose Icon/Auto-Detect");
    EXPECT_EQ(state->savedCommands()[0].customIconType, std::nullopt);

    // A stored type that names no type counts as none: Auto-Detect carries the mark.
    a->setCustomIconType(std::string("no-such-type"));
    EXPECT_FALSE(sidebar::processMenuFacts(*state, *a, {}).chosenIconType);
}

TEST_F(MenuActionsTest, CopyTakesTheDirectoryAsTypedAndRevealExpandsIt) {
    auto a = entry("api");
    a->setWorkingDirectory("~/proj");
    std::filesystem::create_directories(env.home() / "proj");
    makeView();
    choose(a, "Copy Working Directory");
    EXPECT_EQ(fakes.clipboard.text(), "~/proj");
    choose(a, "Reveal in File Manager");
    ASSERT_EQ(fakes.launcher.openedUrls.size(), 1u);
    EXPECT_EQ(fakes.launcher.openedUrls[0], QUrl::fromLocalFile(QString::fromStdString((env.home() / "proj").string())));

    // A folder that is gone opens nothing.
    std::filesystem::remove(env.home() / "proj");
    choose(a, "Reveal in File Manager");
    EXPECT_EQ(fakes.launcher.openedUrls.size(), 1u);

    // An empty directory has nothing to reveal.
    a->setWorkingDirectory("");
    choose(a, "Reveal in File Manager");
    EXPECT_EQ(fakes.launcher.openedUrls.size(), 1u);
    choose(a, "Copy Working Directory");
    EXPECT_EQ(fakes.clipboard.text(), "");
}

TEST_F(MenuActionsTest, TerminalsFallBackToTheBuiltInOneAndRunTheLinkedCommand) {
    onlyTheDefaultTerminal();
    settings->setPreferredTerminalBundleId("net.kovidgoyal.kitty"); // not installed
    auto config = save("api", "npm start");
    config.preCommand = "nvm use";
    state->saveCommand(config);
    auto a = RunningProcess::createFromCommand(state->savedCommands()[0], std::nullopt, 100);
    a->setStatus(ProcessStatus::stopped());
    state->appendProcess(a);
    const auto elsewhere = env.root() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    a->setWorkingDirectory(elsewhere.string()); // the entry's own directory differs from the command's

    const auto facts = sidebar::processMenuFacts(*state, *a, sidebar::availableTerminals(*state));
    EXPECT_EQ(facts.preferredTerminalName, "Terminal");
    EXPECT_EQ(facts.terminalNames, std::vector<QString>{"Terminal"});

    makeView();
    choose(a, "Open in Terminal");
    ASSERT_EQ(fakes.launcher.starts.size(), 1u);
    EXPECT_EQ(fakes.launcher.starts[0].workingDirectory, QString::fromStdString(elsewhere.string()));
    choose(a, "Open in .../Terminal");
    ASSERT_EQ(fakes.launcher.starts.size(), 2u);

    choose(a, "Run in Terminal");
    ASSERT_EQ(fakes.launcher.starts.size(), 3u);
    const auto& run = fakes.launcher.starts[2];
    EXPECT_EQ(run.workingDirectory, QString::fromStdString(workDir));
    ASSERT_EQ(run.arguments.size(), 2);
    const std::string script = readFile(run.arguments[1].toStdString());
    EXPECT_NE(script.find("\nnvm use\nnpm start\n"), std::string::npos) << script;
    EXPECT_NE(script.find("'" + workDir + "'"), std::string::npos) << script;
    EXPECT_EQ(script.find(elsewhere.string()), std::string::npos) << script;
    std::filesystem::remove(run.arguments[1].toStdString());
}

TEST_F(MenuActionsTest, StatusEntriesActOnTheRowsEntryWithoutSelectingIt) {
    auto a = entry("a", sleeper);
    auto b = entry("b", sleeper);
    makeView();
    state->setSelectedProcessId(a->id());

    choose(b, "Restart");
    ASSERT_TRUE(waitUntilSleeping(b));
    choose(b, "Force Stop");
    EXPECT_TRUE(waitFor([&] { return b->status().is(Kind::stopped) || b->status().is(Kind::crashed); }));
    choose(b, "Dismiss");
    EXPECT_EQ(shownNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(selectedName(), "a");

    // Dismiss kept b's saved command; Delete removes a's with its entry.
    choose(a, "Delete");
    EXPECT_TRUE(shownNames().empty());
    ASSERT_EQ(state->savedCommands().size(), 1u);
    EXPECT_EQ(state->savedCommands()[0].name, "b");
}

// The sidebar beside a stand-in for the detail pane, in one window, with the pointer moved for real.
class MenuHoverTest : public MenuActionsTest {
  protected:
    void placeSidebarBesidePane() {
        host = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(host.get());
        row->setContentsMargins(0, 0, 0, 0);
        view = std::make_unique<SidebarView>(*state);
        row->addWidget(view.get());
        pane = new QWidget(host.get());
        pane->setMouseTracking(true);
        row->addWidget(pane, 1);
        host->setGeometry(40, 40, 700, 500);
        view->setFixedWidth(240);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    int hoveredRow() { return list().delegate().hoveredRow(); }

    std::unique_ptr<QWidget> host; // destroyed after the fixture's sidebar
    QWidget* pane = nullptr;
};

// A menu action that changes the row, then the pointer leaving for the detail pane: no row keeps its
// hover buttons. X11 passes over the crossings made while a menu holds the pointer, so the list hears
// no Leave: the row was hovered without the list being told the pointer is inside (a bare move), and
// the later moves reach only the pane.
TEST_F(MenuHoverTest, HoverButtonsGoWhenThePointerLeavesAfterAMenuAction) {
    auto a = entry("cache", "redis-server");
    const Uuid group = separator("Tools");
    entry("worker", "npm run worker"); // after the separator, so it is a group
    placeSidebarBesidePane();
    struct Case {
        Uuid row;
        QString path;
    };
    const Case cases[] = {
        {a->id(), "Choose Icon/Databases/Redis"},
        {a->id(), "Choose Icon/Auto-Detect"},
        {group, "Change Icon/Star"},
        {group, "Edit Label"},
    };
    const QPoint inPane = pane->mapToGlobal(pane->rect().center());
    for (const Case& c : cases) {
        hover(rowCenter(c.row));
        ASSERT_EQ(hoveredRow(), rowOf(c.row)) << c.path.toStdString();
        QCursor::setPos(inPane);
        choose(c.row, c.path, inPane);
        QMouseEvent move(QEvent::MouseMove, QPointF(pane->rect().center()), QPointF(inPane), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pane, &move);
        EXPECT_TRUE(waitFor([&] { return hoveredRow() == -1; })) << c.path.toStdString();
        state->setEditingSeparatorId(std::nullopt);
    }

    // A menu closed with the pointer back on a row leaves that row's buttons showing.
    hover(rowCenter(a->id()));
    const QPoint onRow = viewport()->mapToGlobal(rowCenter(a->id()));
    QCursor::setPos(onRow);
    choose(a->id(), "Choose Icon/Auto-Detect", onRow);
    EXPECT_TRUE(waitFor([&] { return hoveredRow() == rowOf(a->id()); }));
}

} // namespace
} // namespace runyard::test
