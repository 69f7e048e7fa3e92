// The sidebar list over a real application state: rows and the ad-hoc part, the header and the bar
// under the list, the selection kept off separators, and the keyboard.
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/widgets/ElidedLabel.h"
#include "Runyard/sidebar/BulkButton.h"
#include "Runyard/sidebar/ProcessActions.h"
#include "Runyard/sidebar/SidebarDelegate.h"
#include "tests/design/PixelSupport.h"
#include "tests/sidebar/SidebarTestSupport.h"
#include "tests/gui_support/HeldKey.h"

namespace runyard::test {
namespace {

class SidebarListTest : public SidebarTest {};

TEST_F(SidebarListTest, AnEmptySidebarShowsTheTitleAndTheHintOnly) {
    makeView();
    EXPECT_EQ(view->headerTitle()->text(), "COMMANDS");
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_FALSE(view->bulkButton()->isVisible());
    EXPECT_TRUE(view->emptyHint()->isVisible());
    EXPECT_EQ(view->emptyHint()->text(), "Press Ctrl+K to start");
    EXPECT_EQ(view->paletteButton()->toolTip(), "Show command palette (Ctrl+K)");
    // The hint and the title read at 4.5:1 or more on the sidebar.
    const QImage grabbed = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const auto hint = testing::textContrast(*view, grabbed, view->emptyHint());
    EXPECT_GE(hint.ratio, 4.5) << hint.text.name().toStdString() << " on " << hint.background.name().toStdString();
    EXPECT_GE(hint.drawn, 0.85 * hint.ratio); // drawn in it (antialiased)
    EXPECT_GE(testing::textContrast(*view, grabbed, view->headerTitle()).drawn, 0.85 * 4.5);

    // Saved commands without entries: "Start All" (which then does nothing) and the hint together.
    save("web", sleeper);
    EXPECT_TRUE(view->bulkButton()->isVisible());
    EXPECT_EQ(view->bulkButton()->text(), "Start All");
    EXPECT_TRUE(view->emptyHint()->isVisible());
    view->bulkButton()->click();
    EXPECT_TRUE(state->runningProcesses().empty());

    // A separator alone hides the hint.
    separator("Tools");
    EXPECT_FALSE(view->emptyHint()->isVisible());
}

TEST_F(SidebarListTest, AdHocEntriesStandUnderTheDividerAfterTheMainRows) {
    auto a = entry("api");
    auto h1 = adHoc("npm run dev");
    auto tools = separator("Tools");
    auto b = entry("worker");
    auto h2 = adHoc("make watch");
    makeView();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"api", "#Tools", "worker", "--", "npm run dev", "make watch"}));
    EXPECT_EQ(model().flags(model().index(3)), Qt::NoItemFlags); // the divider is neither selectable nor enabled

    // The last ad-hoc entry gone, the divider goes too.
    manager->removeProcess(h1);
    manager->removeProcess(h2);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"api", "#Tools", "worker"}));
    (void)a, (void)b, (void)tools;
}

TEST_F(SidebarListTest, AnEntryChangeRepaintsItsRowWithoutAReset) {
    auto a = entry("api");
    auto tools = separator("Tools");
    auto b = entry("worker");
    auto c = entry("db");
    makeView();
    const int resets = model().resetCount();
    QSignalSpy changed(&model(), &QAbstractItemModel::dataChanged);

    b->setStatus(ProcessStatus::running());
    ASSERT_GE(changed.count(), 1);
    // The entry's row, then its group's separator row (whose button now stops the group).
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), rowOf(b->id()));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), rowOf(b->id()));
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), rowOf(tools));
    EXPECT_TRUE(model().rowAt(rowOf(tools))->group.hasRunning);
    EXPECT_EQ(model().rowAt(rowOf(tools))->group.processCount, 2);

    changed.clear();
    b->setDisplayName("worker 2");
    a->setCustomIconType(std::string("redis"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(model().resetCount(), resets);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"api", "#Tools", "worker 2", "db"}));

    // Saving an ad-hoc entry moves it out of the ad-hoc part.
    auto h = adHoc("npm run dev");
    EXPECT_EQ(shownNames().back(), "npm run dev");
    h->setIsAdHoc(false);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"api", "#Tools", "worker 2", "db", "npm run dev"}));
    (void)c;
}

TEST_F(SidebarListTest, TheHeaderSummarisesWhatRunsInCapitals) {
    auto a = entry("api");
    makeView();
    EXPECT_EQ(view->headerTitle()->text(), "COMMANDS");
    a->setStatus(ProcessStatus::starting());
    EXPECT_EQ(view->headerTitle()->text(), "COMMANDS (1 PROC)");
    EXPECT_EQ(SidebarView::headerText(QString("2 proc, 1.5 MB")), "COMMANDS (2 PROC, 1.5 MB)");
    // Memory is not observed: the header catches up on its 2 s tick.
    a->setMemoryUsageBytes(3 * 1024 * 1024);
    EXPECT_TRUE(waitFor([&] { return view->headerTitle()->text() == "COMMANDS (1 PROC, 3 MB)"; }, 5000))
        << view->headerTitle()->text().toStdString();
}

// The ink of a picture in its rightmost column: a title cut through a letter leaves some there.
int inkInLastColumn(const QImage& image, const QColor& background) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QColor pixel = image.pixelColor(image.width() - 1, y);
        ink += std::abs(pixel.lightness() - background.lightness()) > 40;
    }
    return ink;
}

TEST_F(SidebarListTest, TheHeaderTitleIsCutAtItsEndInANarrowColumn) {
    auto a = entry("api");
    makeView(220);
    a->setStatus(ProcessStatus::running());
    a->setMemoryUsageBytes(1887437); // 1.8 MB
    view->refreshHeader();
    design::ElidedLabel* title = view->headerTitle();
    ASSERT_EQ(title->text(), "COMMANDS (1 PROC, 1.8 MB)");
    QApplication::processEvents();
    const QString grabDir = qEnvironmentVariable("RUNYARD_GRAB_DIR");
    if (!grabDir.isEmpty()) view->grab(QRect(0, 0, view->width(), 40)).save(grabDir + "/sidebar-header-220.png");

    struct Case {
        int width;
        QString summary;
    };
    const Case cases[] = {{220, "1 proc, 1.8 MB"}, {180, "12 proc, 1023.9 MB"}, {280, "1 proc, 1.8 MB"}, {220, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.summary.toStdString());
        view->resize(c.width, view->height());
        const QString full = SidebarView::headerText(c.summary.isEmpty() ? std::nullopt : std::optional(c.summary));
        title->setText(full, SidebarView::shorterHeaderTexts(c.summary.isEmpty() ? std::nullopt : std::optional(c.summary)));
        QApplication::processEvents();
        // The whole title stays the label's text and its tooltip, whatever is drawn.
        EXPECT_EQ(title->text(), full);
        EXPECT_EQ(title->toolTip(), full);
        // What is drawn fits and ends either with the title's own end or with "…".
        const QString shown = title->shownText();
        EXPECT_EQ(title->font(), design::Font::sectionHeader());
        const QFontMetrics drawn(title->font());
        EXPECT_LE(drawn.horizontalAdvance(shown), title->contentsRect().width());
        const QStringList forms = SidebarView::shorterHeaderTexts(c.summary.isEmpty() ? std::nullopt : std::optional(c.summary));
        if (shown != full && !forms.contains(shown)) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            const QString shortest = forms.isEmpty() ? full : forms.back();
            EXPECT_TRUE(shortest.startsWith(shown.chopped(1).trimmed())) << shown.toStdString();
        }
        EXPECT_EQ(title->isElided(), drawn.horizontalAdvance(full) > title->contentsRect().width());
        // No letter is cut at the label's edge, and the title stays clear of the "+" button.
        const QImage picture = title->grab().toImage();
        EXPECT_EQ(inkInLastColumn(picture, design::Color::windowBackground()), 0);
        EXPECT_LT(title->geometry().right(), view->paletteButton()->geometry().left());
    }
    // A short title is drawn whole.
    EXPECT_FALSE(title->isElided());
    EXPECT_EQ(title->shownText(), "COMMANDS");
}

// The header keeps its one face and size; a title too wide for the column loses digits, then the
// unit's "B", and only then is cut.
TEST_F(SidebarListTest, TheHeaderShortensItsSummaryInsteadOfChangingItsFont) {
    const struct {
        const char* summary;
        QStringList forms;
    } shorter[] = {{"3 proc, 40.2 MB", {"COMMANDS (3 PROC, 40 MB)", "COMMANDS (3 PROC, 40M)"}},
                   {"12 proc, 1023.9 MB", {"COMMANDS (12 PROC, 1024 MB)", "COMMANDS (12 PROC, 1024M)"}},
                   {"1 proc, 3 MB", {"COMMANDS (1 PROC, 3M)"}},
                   {"2 proc, 1.5 GB", {"COMMANDS (2 PROC, 2 GB)", "COMMANDS (2 PROC, 2G)"}},
                   {"1 proc", {}}};
    for (const auto& c : shorter)
        EXPECT_EQ(SidebarView::shorterHeaderTexts(QString(c.summary)), c.forms) << c.summary;

    auto a = entry("api");
    auto b = entry("web");
    auto d = entry("worker");
    makeView(180);
    for (const auto& process : {a, b, d}) process->setStatus(ProcessStatus::running());
    a->setMemoryUsageBytes(42152755); // 40.2 MB in all
    view->refreshHeader();
    QApplication::processEvents();
    design::ElidedLabel* title = view->headerTitle();
    ASSERT_EQ(title->text(), "COMMANDS (3 PROC, 40.2 MB)");
    const QString grabDir = qEnvironmentVariable("RUNYARD_GRAB_DIR");
    if (!grabDir.isEmpty()) view->grab(QRect(0, 0, view->width(), 40)).save(grabDir + "/sidebar-header-3-runs.png");
    for (int width : {280, 220, 180}) {
        view->resize(width, view->height());
        QApplication::processEvents();
        EXPECT_EQ(title->font(), design::Font::sectionHeader()) << width;
        const QString shown = title->shownText();
        EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(shown), title->contentsRect().width()) << width;
        const QStringList forms = SidebarView::shorterHeaderTexts(QString("3 proc, 40.2 MB"));
        const bool cut = shown.endsWith(QChar(0x2026));
        EXPECT_TRUE(shown == title->text() || forms.contains(shown) || (cut && forms.back().startsWith(shown.chopped(1))))
            << width << ": " << shown.toStdString();
        if (width >= 220) { // the default width reads whole
            EXPECT_FALSE(cut) << width << ": " << shown.toStdString();
        }
    }
}

TEST_F(SidebarListTest, ThePlusButtonClearsTheQueryAndOpensThePalette) {
    makeView();
    state->setSearchQuery("npm");
    state->setCommandPaletteVisible(true);
    view->paletteButton()->click();
    EXPECT_EQ(state->searchQuery(), "");
    EXPECT_TRUE(state->isCommandPaletteVisible());
}

TEST_F(SidebarListTest, SelectionFollowsTheStateAndSkipsSeparatorsInOnScreenOrder) {
    auto p0 = entry("p0");
    auto tools = separator("Tools");
    auto h = adHoc("npm run dev"); // stands in the group in the sidebar's order, drawn at the bottom
    auto p1 = entry("p1");
    makeView();
    ASSERT_EQ(shownNames(), (std::vector<std::string>{"p0", "#Tools", "p1", "--", "npm run dev"}));

    state->setSelectedProcessId(p0->id());
    EXPECT_EQ(list().currentIndex().row(), 0);
    // Down onto the separator: the row next on screen, not the ad-hoc entry next in the sidebar's order.
    key(Qt::Key_Down);
    EXPECT_EQ(selectedName(), "p1");
    EXPECT_TRUE(waitFor([&] { return list().currentIndex().row() == rowOf(p1->id()); }, 5000));
    // Up onto it: the process above. Down past the last main row skips the divider.
    key(Qt::Key_Up);
    EXPECT_EQ(selectedName(), "p0");
    EXPECT_TRUE(waitFor([&] { return list().currentIndex().row() == 0; }, 5000));
    state->setSelectedProcessId(p1->id());
    key(Qt::Key_Down);
    EXPECT_EQ(selectedName(), "npm run dev");

    // Clicking the separator hands the selection on; clicking the divider does nothing.
    state->setSelectedProcessId(p0->id());
    click(rowCenter(tools));
    EXPECT_EQ(selectedName(), "p1");
    EXPECT_TRUE(waitFor([&] { return list().currentIndex().row() == rowOf(p1->id()); }, 5000));
    const QRect divider = list().visualRect(model().index(3));
    click(divider.center());
    EXPECT_EQ(selectedName(), "p1");

    // A selection of a removed entry shows no selected row.
    state->setSelectedProcessId(Uuid::random());
    EXPECT_TRUE(list().selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(SidebarListTest, ASelectionMadeBeforeTheListExistsIsShown) {
    auto a = entry("api");
    auto b = entry("worker");
    state->setSelectedProcessId(a->id());
    makeView();
    const auto selected = list().selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), rowOf(a->id()));
    ASSERT_TRUE(waitPastDeferredSteps(SidebarView::listFocusDelayMs));
    ASSERT_EQ(list().selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(selectedName(), "api");
    (void)b;
}

TEST_F(SidebarListTest, SeparatorsAloneStaySelected) {
    auto a = separator("A");
    auto b = separator("B");
    makeView();
    click(rowCenter(b));
    EXPECT_EQ(state->selectedProcessId(), b);
    (void)a;
}

TEST_F(SidebarListTest, RightPressesAndHoverButtonsNeverChangeTheSelection) {
    auto a = entry("api");
    auto b = entry("worker");
    makeView();
    state->setSelectedProcessId(a->id());

    // A secondary click opens the row's menu and leaves the selection.
    QTest::mousePress(viewport(), Qt::RightButton, Qt::NoModifier, rowCenter(b->id()));
    QTest::mouseRelease(viewport(), Qt::RightButton, Qt::NoModifier, rowCenter(b->id()));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rowCenter(b->id()), viewport()->mapToGlobal(rowCenter(b->id())));
    QApplication::sendEvent(viewport(), &menuEvent);
    ASSERT_NE(list().lastContextMenu(), nullptr);
    list().lastContextMenu()->close();
    EXPECT_EQ(state->selectedProcessId(), a->id());

    // Dismiss (a stopped entry's last button) removes the row without selecting it.
    hover(rowCenter(b->id()));
    const auto rects = list().delegate().buttonRectsOf(rowOf(b->id()), rowRect(b->id()));
    ASSERT_EQ(list().delegate().buttonsOf(rowOf(b->id())),
              (std::vector<sidebar::HoverButton>{sidebar::HoverButton::start, sidebar::HoverButton::dismiss}));
    click(rects[1].center());
    EXPECT_EQ(state->selectedProcessId(), a->id());
    EXPECT_EQ(shownNames(), std::vector<std::string>{"api"});
}

TEST_F(SidebarListTest, HoverButtonsFollowTheStatusAndSelectBeforeActing) {
    auto a = entry("api");
    auto h = adHoc("npm run dev", ProcessStatus::starting());
    auto b = entry("worker", sleeper);
    makeView();
    state->setSelectedProcessId(a->id());
    using B = sidebar::HoverButton;
    struct Case {
        ProcessStatus status;
        bool adHoc;
        std::vector<B> expected;
    } cases[] = {
        {ProcessStatus::running(), false, {B::restart, B::stop}},
        {ProcessStatus::runningPreCommand(), false, {B::restart, B::stop}},
        {ProcessStatus::starting(), false, {}},
        {ProcessStatus::starting(), true, {B::saveAsCommand}},
        {ProcessStatus::restarting(2), false, {B::start}},
        {ProcessStatus::crashed(3), false, {B::start, B::dismiss}},
        {ProcessStatus::stopped(), true, {B::saveAsCommand, B::start, B::dismiss}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sidebar::processHoverButtons(c.status, c.adHoc), c.expected);

    // Only the row under the pointer shows its buttons.
    hover(rowCenter(h->id()));
    EXPECT_EQ(list().delegate().buttonsOf(rowOf(h->id())), std::vector<B>{B::saveAsCommand});
    EXPECT_TRUE(list().delegate().buttonsOf(rowOf(b->id())).empty());

    // Start selects the entry first, then launches it; Stop does the same.
    hover(rowCenter(b->id()));
    auto rects = list().delegate().buttonRectsOf(rowOf(b->id()), rowRect(b->id()));
    click(rects[0].center());
    EXPECT_EQ(state->selectedProcessId(), b->id());
    ASSERT_TRUE(waitUntilSleeping(b));
    state->setSelectedProcessId(a->id());
    rects = list().delegate().buttonRectsOf(rowOf(b->id()), rowRect(b->id()));
    ASSERT_EQ(rects.size(), 2u);
    click(rects[1].center());
    EXPECT_EQ(state->selectedProcessId(), b->id());
    EXPECT_TRUE(waitFor([&] { return b->status().is(Kind::stopped); }));
}

TEST_F(SidebarListTest, SpaceStartsAndStopsTheSelectedEntryOncePerPress) {
    auto a = entry("sleeper", sleeper);
    auto tools = separator("Tools");
    makeView();
    list().setFocus();
    state->setSelectedProcessId(a->id());

    // Every key event carries the window system's time, so only the test says which presses are apart.
    quint64 time = 1000;
    key(Qt::Key_Space, Qt::NoModifier, false, time);
    ASSERT_TRUE(waitUntilSleeping(a));
    // A stop announces itself in the output at once.
    auto stopRequests = [&] {
        int count = 0;
        for (const auto& line : a->outputBuffer())
            count += line.text.rfind("⏹ Sending SIGTERM", 0) == 0;
        return count;
    };
    const int stopsBefore = stopRequests();
    // Held down: repeats are taken and do nothing; with Ctrl or Alt Space is not the list's.
    time += 500;
    key(Qt::Key_Space, Qt::NoModifier, true, time);
    QKeyEvent withCtrl(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, " ");
    QApplication::sendEvent(&list(), &withCtrl);
    EXPECT_FALSE(withCtrl.isAccepted());
    QKeyEvent withAlt(QEvent::KeyPress, Qt::Key_Space, Qt::AltModifier, " ");
    QApplication::sendEvent(&list(), &withAlt);
    EXPECT_FALSE(withAlt.isAccepted());
    EXPECT_EQ(stopRequests(), stopsBefore);
    EXPECT_TRUE(a->status().is(Kind::running));
    // The held key's last release; half a second later, a new press.
    keyRelease(Qt::Key_Space, Qt::NoModifier, false, time += 33);
    key(Qt::Key_Space, Qt::NoModifier, false, time += 500);
    ASSERT_TRUE(waitFor([&] { return a->status().is(Kind::stopped); }));

    // A starting entry is left alone; an id of a separator or of nothing does nothing.
    a->setStatus(ProcessStatus::starting());
    key(Qt::Key_Space, Qt::NoModifier, false, time += 500);
    EXPECT_TRUE(a->status().is(Kind::starting));
    a->setStatus(ProcessStatus::stopped());
    view.reset(); // (the list would move a selected separator on to the entry)
    for (auto id : {tools, Uuid::random()}) {
        state->setSelectedProcessId(id);
        sidebar::toggleSelectedProcess(*state);
    }
    EXPECT_TRUE(a->status().is(Kind::stopped)); // a start would have begun at once
}

TEST_F(SidebarListTest, ReturnAndDeleteInTheListChangeNothing) {
    auto tools = separator("Tools");
    auto a = entry("api");
    makeView();
    list().setFocus();
    for (int k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Delete, Qt::Key_Backspace})
        key(k);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"#Tools", "api"}));
    EXPECT_FALSE(state->editingSeparatorId());
    EXPECT_TRUE(a->status().is(Kind::stopped));
    EXPECT_EQ(selectedName(), "api");
    (void)tools;
}

TEST_F(SidebarListTest, StopAllAndStartAllFollowTheStatuses) {
    auto a = entry("a", sleeper);
    auto b = entry("b", sleeper);
    auto c = entry("c", "exit 3");
    makeView();
    auto* bulk = view->bulkButton();
    EXPECT_EQ(bulk->text(), "Start All");

    bulk->click();
    ASSERT_TRUE(waitUntilSleeping(a) && waitUntilSleeping(b));
    ASSERT_TRUE(waitFor([&] { return c->status().is(Kind::crashed); }));
    EXPECT_EQ(c->status(), ProcessStatus::crashed(3));
    EXPECT_EQ(bulk->text(), "Stop All");
    EXPECT_EQ(bulk->symbol(), "stop.fill");

    bulk->click();
    ASSERT_TRUE(waitFor([&] { return a->status().is(Kind::stopped) && b->status().is(Kind::stopped); }));
    EXPECT_TRUE(c->status().is(Kind::crashed));
    EXPECT_EQ(bulk->text(), "Start All");
    EXPECT_EQ(bulk->symbol(), "play.fill");
}

TEST_F(SidebarListTest, TheGroupButtonStartsAndStopsTheGroup) {
    auto solo = separator("Solo");
    auto lone = entry("lone", sleeper);
    auto group = separator("Group");
    auto a = entry("a", sleeper);
    auto b = entry("b", sleeper);
    auto busy = entry("busy", sleeper, ProcessStatus::starting());
    makeView();
    using B = sidebar::HoverButton;

    // A group of one gets no button.
    hover(rowCenter(solo));
    EXPECT_TRUE(list().delegate().buttonsOf(rowOf(solo)).empty());

    hover(rowCenter(group));
    ASSERT_EQ(list().delegate().buttonsOf(rowOf(group)), std::vector<B>{B::startGroup});
    click(list().delegate().buttonRectsOf(rowOf(group), rowRect(group))[0].center());
    ASSERT_TRUE(waitUntilSleeping(a) && waitUntilSleeping(b));
    EXPECT_TRUE(busy->status().is(Kind::starting)); // a starting member is left alone
    EXPECT_TRUE(lone->status().is(Kind::stopped));

    hover(rowCenter(group));
    ASSERT_EQ(list().delegate().buttonsOf(rowOf(group)), std::vector<B>{B::stopGroup});
    click(list().delegate().buttonRectsOf(rowOf(group), rowRect(group))[0].center());
    EXPECT_TRUE(waitFor([&] { return a->status().is(Kind::stopped) && b->status().is(Kind::stopped); }));
    busy->setStatus(ProcessStatus::stopped());
}

TEST_F(SidebarListTest, TheListTakesFocusShortlyAfterAppearingUnlessSomethingElseHasIt) {
    entry("api");
    makeView();
    EXPECT_TRUE(waitFor([&] { return view->window()->focusWidget() == &list(); }, 5000));

    // Another field focused first keeps its focus.
    view.reset();
    auto* field = new QLineEdit;
    auto holder = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(holder.get());
    column->addWidget(field);
    auto* sidebarView = new SidebarView(*state);
    column->addWidget(sidebarView);
    holder->show();
    field->setFocus();
    ASSERT_TRUE(waitPastDeferredSteps(SidebarView::listFocusDelayMs));
    EXPECT_EQ(holder->focusWidget(), field);

    // And so does a label being edited.
    auto tools = separator("Tools");
    state->beginEditingSeparator(tools);
    auto other = std::make_unique<SidebarView>(*state);
    other->show();
    ASSERT_TRUE(waitPastDeferredSteps(SidebarView::listFocusDelayMs));
    EXPECT_NE(other->focusWidget(), other->list());
}

TEST_F(SidebarListTest, AGroupEndsAtTheAdHocDivider) {
    using B = sidebar::HoverButton;
    auto tools = separator("Tools");
    auto web = entry("web");
    adHoc("sleep 101", ProcessStatus::running());
    adHoc("sleep 102", ProcessStatus::running());
    makeView();

    // One saved member: no button, although running ad-hoc rows follow in the sidebar's order.
    hover(rowCenter(tools));
    EXPECT_TRUE(list().delegate().buttonsOf(rowOf(tools)).empty());

    // Two saved members, both stopped: the button starts them and reaches no ad-hoc row.
    auto api = entry("api");
    hover(rowCenter(tools));
    EXPECT_EQ(list().delegate().buttonsOf(rowOf(tools)), std::vector<B>{B::startGroup});
    EXPECT_EQ(state->processesInGroup(tools), (std::vector<RunningProcessPtr>{web, api}));
}

// X11 sends a held key as release–press pairs of one time, which Qt may not flag as repeats: one
// physical press still starts or stops the entry once.
TEST_F(SidebarListTest, AHeldSpaceUnflaggedByQtActsOnce) {
    auto a = entry("sleeper", sleeper);
    makeView();
    list().setFocus();
    state->setSelectedProcessId(a->id());
    auto send = [&](QEvent::Type type, quint64 time) {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, " ");
        event.setTimestamp(time);
        QApplication::sendEvent(&list(), &event);
    };
    auto stops = [&] {
        int count = 0;
        for (const OutputLine& line : a->outputBuffer())
            count += line.text.find("Sending SIGTERM") != std::string::npos;
        return count;
    };

    send(QEvent::KeyPress, 1000);
    ASSERT_TRUE(waitUntilSleeping(a));
    const quint64 time = holdKeyAsX11Does(send, 1000);
    EXPECT_EQ(stops(), 0);
    EXPECT_TRUE(a->status().is(Kind::running));

    // Pressed again after a pause: a new press, which stops it.
    send(QEvent::KeyPress, time + 400);
    send(QEvent::KeyRelease, time + 480);
    EXPECT_EQ(stops(), 1);
    EXPECT_TRUE(waitFor([&] { return a->status().is(Kind::stopped); }));
}

} // namespace
} // namespace runyard::test
