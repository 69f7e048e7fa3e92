// The pane around the output: footer buttons per status, statistics, header links, the empty state,
// and the actions the buttons take on a real child.
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QToolTip>

#include "Runyard/design/Colors.h"
#include "Runyard/design/LongText.h"
#include "Runyard/design/TooltipText.h"
#include "Runyard/design/widgets/ElidedLabel.h"
#include "Runyard/design/widgets/StatusBadge.h"

#include "Runyard/detail/pane/DetailFooter.h"
#include "Runyard/detail/pane/DetailHeader.h"
#include "Runyard/detail/pane/DetectedLinksView.h"
#include "Runyard/detail/pane/EmptyStateView.h"
#include "tests/design/PixelSupport.h"
#include "tests/detail/DetailTestSupport.h"
#include "tests/support/SmallTmpfs.h"

namespace runyard::test {

// Drives the detail pane through its widgets and the application state behind it. The first two
// tests are plain tables, from status to footer buttons and from key and context to action. The
// later ones create entries, either with a given status or by running a real child, make the view,
// and then look at labels, pixels or the state after a click. A child changes its status and
// output in its own time, so those tests wait for a condition before they look.
TEST(DetailActionsTest, FooterButtonsFollowTheStatus) {
    using Titles = std::vector<QString>;
    // Returns the titles in the order of the buttons, so the comparisons also fix the positions,
    // which later tests rely on when they click the first or last button.
    auto titles = [](const ProcessStatus& status, bool adHoc, bool started) {
        Titles list;
        for (const FooterButton& button : footerButtons(status, adHoc, started))
            list.push_back(button.title);
        return list;
    };
    EXPECT_EQ(titles(ProcessStatus::starting(), false, true), Titles{});
    EXPECT_EQ(titles(ProcessStatus::running(), false, true), (Titles{"Force Stop", "Restart", "Stop"}));
    EXPECT_EQ(titles(ProcessStatus::runningPreCommand(), false, true), (Titles{"Force Stop", "Restart", "Stop"}));
    // With started false the button reads "Start"; an entry that has run before gets "Restart", as
    // the crashed one below.
    EXPECT_EQ(titles(ProcessStatus::stopped(), false, false), Titles{"Start"});
    EXPECT_EQ(titles(ProcessStatus::crashed(1), false, true), Titles{"Restart"});
    EXPECT_EQ(titles(ProcessStatus::restarting(3), false, true), (Titles{"Restart", "Cancel Restart"}));
    // Saving depends on the entry being ad hoc and not on its status: a starting ordinary entry
    // has no buttons at all, this one has one.
    EXPECT_EQ(titles(ProcessStatus::starting(), true, false), Titles{"Save as Command"});
    EXPECT_EQ(titles(ProcessStatus::stopped(), true, false), (Titles{"Save as Command", "Start"}));
    // The front button is "Force Stop", as the list for running above shows.
    EXPECT_EQ(footerButtons(ProcessStatus::running(), false, true).front().style, FooterButton::Style::danger);
}

TEST(DetailActionsTest, KeysAreReadFromKeyAndModifiers) {
    using A = DetailKeyAction;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        DetailKeyContext context;
        A expected;
    };
    // In this order the flags stand for an open find bar, matches in it, a child that takes input,
    // and selected text. Going to the next or previous match needs the first two together.
    const DetailKeyContext idle{}, open{true, true, false, false}, openEmpty{true, false, false, false},
        active{false, false, true, false}, activeSelected{false, false, true, true};
    // A selection stops Ctrl+C from interrupting the child but leaves Ctrl+D as end of input.
    // Shift changes the meaning of C and switches D off, while the keypad modifier makes no
    // difference.
    const Case cases[] = {
        {Qt::Key_F, ctrl, idle, A::openFind},
        {Qt::Key_F, ctrlShift | Qt::AltModifier, idle, A::openFind},
        {Qt::Key_F, Qt::NoModifier, idle, A::none},
        {Qt::Key_G, ctrl, open, A::nextMatch},
        {Qt::Key_G, ctrlShift, open, A::previousMatch},
        {Qt::Key_G, ctrl, openEmpty, A::none},
        {Qt::Key_G, ctrl, idle, A::none},
        {Qt::Key_C, ctrlShift, idle, A::copyRawOutput},
        {Qt::Key_C, ctrl, active, A::interrupt},
        {Qt::Key_C, ctrl | Qt::KeypadModifier, active, A::interrupt},
        {Qt::Key_D, ctrl, active, A::endOfInput},
        {Qt::Key_D, ctrlShift, active, A::none},
        {Qt::Key_C, ctrl, activeSelected, A::none},
        {Qt::Key_D, ctrl, activeSelected, A::endOfInput},
        {Qt::Key_C, ctrl, idle, A::none},
        {Qt::Key_D, ctrl, idle, A::none},
        {Qt::Key_X, ctrl, active, A::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detailKeyAction(c.key, c.modifiers, c.context), c.expected) << c.key << " " << int(c.modifiers);
}

TEST_F(DetailTest, TheFooterShowsStatisticsAndActsOnARealChild) {
    // exec replaces the shell with sleep, so no shell is left in between when the child is told to
    // stop.
    auto entry = run("sleeper", "echo up; exec sleep 30");
    makeView();
    ASSERT_TRUE(waitFor([&] { return entry->status().is(ProcessStatus::Kind::running); }));
    // The footer is waited for on its own, because it need not have caught up at the moment the
    // entry's status changes.
    ASSERT_TRUE(waitFor([&] { return view->footerButtons() == std::vector<QString>{"Force Stop", "Restart", "Stop"}; }));
    auto stats = view->footer()->stats();
    ASSERT_GE(stats.size(), 2u);
    EXPECT_EQ(stats[0].first, "Started");
    // The dash is what the statistics show for an entry without a start time.
    EXPECT_NE(stats[0].second, QString::fromUtf8("—"));
    EXPECT_EQ(stats[1].first, "Uptime");

    view->footer()->buttons().back()->click(); // Stop
    ASSERT_TRUE(waitFor([&] { return !entry->status().isActive(); }));
    ASSERT_TRUE(waitFor([&] { return view->footerButtons() == std::vector<QString>{"Restart"}; }));
    // Memory use belongs to a live process, so its label must not be listed once the child has
    // ended.
    for (const auto& [label, value] : view->footer()->stats())
        EXPECT_NE(label, "Memory");
    // The notice about the signal goes into the same buffer as the child's own output.
    EXPECT_TRUE(bufferHas(*entry, "Sending SIGTERM"));
}

// Every small text of the pane, in the colour the palette gives it, reads at 4.5:1 or more against
// what it is drawn on: the statistics' labels and values, the command line, the empty state's texts.
TEST_F(DetailTest, ItsTextsReadAgainstTheirBackground) {
    auto entry = run("sleeper", "exec sleep 30");
    makeView();
    view->resize(700, 500);
    view->show();
    ASSERT_TRUE(waitFor([&] { return entry->status().is(ProcessStatus::Kind::running); }));
    QApplication::processEvents();
    // Grabs the pane afresh and returns how many labels were measured. The callers demand a
    // minimum, because a pane without visible labels would otherwise pass.
    auto check = [&](const char* where) {
        const QImage grabbed = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int checked = 0;
        for (QLabel* label : view->findChildren<QLabel*>()) {
            // A hidden or empty label has no pixels of text to measure, and disabled ones are left
            // out of the requirement.
            if (!label->isVisible() || label->text().isEmpty() || !label->isEnabled()) continue;
            // ratio compares the text's colour with its background, drawn is what the pixels
            // attain. At a ratio of 4.5 the pixels must reach at least 0.85 × 4.5 = 3.825.
            const auto seen = testing::textContrast(*view, grabbed, label);
            EXPECT_GE(seen.ratio, 4.5) << where << " \"" << label->text().toStdString() << "\" "
                                       << seen.text.name().toStdString() << " on " << seen.background.name().toStdString();
            // Drawn in it: antialiased small text seldom reaches its full colour in any one pixel.
            EXPECT_GE(seen.drawn, 0.85 * seen.ratio) << where << " \"" << label->text().toStdString() << "\"";
            ++checked;
        }
        return checked;
    };
    EXPECT_GE(check("running"), 4); // Started, Uptime and their values
    if (auto* command = view->findChild<design::ElidedLabel*>("detailCommand")) {
        const QImage grabbed = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The command line is held to the fixed floor of 3.825 and not to a share of its own
        // ratio.
        EXPECT_GE(testing::textContrast(*view, grabbed, command).drawn, 0.85 * 4.5);
    }
    state->setSelectedProcessId(std::nullopt);
    // Lets the pane switch to the empty state before it is grabbed again.
    QApplication::processEvents();
    EXPECT_GE(check("empty state"), 2); // the title and the hint
}

// The footer's buttons (the white label on a primary button's fill, "Force Stop" in red) and the
// header's status badge read at 4.5:1 or more, measured on the pixels of the pane.
TEST_F(DetailTest, ItsButtonsAndStatusBadgeRead) {
    // Only this entry has a real child; the other two are given their status directly. Together
    // they bring up the buttons and badge of a running, a crashed and a never started process.
    auto running = run("sleeper", "exec sleep 30");
    auto crashed = addEntry("crashed", 100, ProcessStatus::crashed(3));
    auto stopped = addEntry("never started", 100, ProcessStatus::stopped(), true);
    makeView();
    view->resize(700, 500);
    view->show();
    ASSERT_TRUE(waitFor([&] { return running->status().is(ProcessStatus::Kind::running); }));
    for (const auto& entry : {running, crashed, stopped}) {
        state->setSelectedProcessId(entry->id());
        // Lets the pane take over the newly selected entry before the grab, so that the pixels and
        // the buttons asked for below belong to the same entry.
        QApplication::processEvents();
        const std::string status = entry->status().displayText();
        const QImage grabbed = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const std::vector<QAbstractButton*> buttons = view->footer()->buttons();
        // Copied into a list of plain widgets so that the badge can go through the same loop as
        // the buttons.
        std::vector<QWidget*> drawn(buttons.begin(), buttons.end());
        drawn.push_back(view->pane()->header()->badge());
        for (QWidget* widget : drawn) {
            if (!widget->isVisible()) continue;
            // The image shows the whole view, so the widget's rectangle must be translated into
            // the view's coordinates first.
            const auto seen = testing::drawnContrast(grabbed, QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size()));
            // The cast gives null for the badge, which has no button text; the message then names
            // it differently.
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            EXPECT_GE(seen.drawn, 4.5) << status << ": " << (button ? button->text().toStdString() : "the badge")
                                       << " on " << seen.background.name().toStdString();
        }
    }
}

TEST_F(DetailTest, ANeverStartedEntryOffersStartAndAnAdHocOneSaveAsCommand) {
    auto entry = addEntry("adhoc", 100, ProcessStatus::stopped(), true);
    makeView();
    EXPECT_EQ(view->footerButtons(), (std::vector<QString>{"Save as Command", "Start"}));
    const auto stats = view->footer()->stats();
    EXPECT_EQ(stats.at(0).second, QString::fromUtf8("—"));
    EXPECT_EQ(stats.at(1).second, "0:00");

    // The front button is "Save as Command". It opens the editor with the entry's command filled
    // in and the name left empty, and the state remembers which entry the draft came from.
    view->footer()->buttons().front()->click();
    EXPECT_TRUE(state->isCommandEditorVisible());
    ASSERT_TRUE(state->commandBeingEdited());
    EXPECT_EQ(state->commandBeingEdited()->command, entry->commandText());
    EXPECT_EQ(state->commandBeingEdited()->name, "");
    EXPECT_EQ(state->pendingAdHocProcessId(), entry->id());

    // The status is set by hand, without a child, and the footer must follow at once. The entry
    // still counts as never started, so the button stays "Start" and not "Restart".
    entry->setStatus(ProcessStatus::restarting(4));
    EXPECT_EQ(view->footerButtons(), (std::vector<QString>{"Save as Command", "Start", "Cancel Restart"}));
}

TEST_F(DetailTest, ANarrowHeaderCutsItsTitleWithAnEllipsisAndLongTooltipsWrap) {
    // Eight times 19 characters and "end" make a name of 155 characters, too wide for a header in
    // a view 480 pixels wide.
    std::string name;
    for (int i = 0; i < 8; ++i)
        name += "development server ";
    auto entry = addEntry(name + "end");
    makeView({480, 400});
    DetailHeader* header = view->pane()->header();
    design::ElidedLabel* title = header->nameLabel();
    // text() keeps the whole name; only shownText() is cut to fit.
    EXPECT_EQ(title->text(), QString::fromStdString(name + "end"));
    EXPECT_TRUE(title->shownText().endsWith(QChar(0x2026))) << title->shownText().toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->shownText()), title->contentsRect().width());
    // A title can fit its own rectangle and still run past the pane, so its right edge is also
    // checked in the view's coordinates.
    EXPECT_LE(header->mapTo(view.get(), title->geometry().topRight()).x(), view->width());

    // The whole name is in the tooltip, in lines of about 400 pixels; a short one is left as it is.
    const QStringList lines = tooltipLines(title->toolTip());
    EXPECT_GT(lines.size(), 1);
    const QFontMetrics metrics(QToolTip::font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), design::tooltipWidth) << line.toStdString();
    // Lines break only at blanks, and each break replaces one blank, so joining them with blanks
    // gives back the whole name.
    EXPECT_EQ(lines.join(' '), QString::fromStdString(name + "end"));
    // Qt can read tooltip text as rich text, so the angle brackets are escaped to make "<b>"
    // appear as typed. A short text without markup comes back unchanged.
    EXPECT_EQ(design::wrappedTooltip("a <b> c"), "<p style=\"white-space:pre\">a &lt;b&gt; c</p>");
    EXPECT_EQ(design::wrappedTooltip("short"), "short");
}

// A name or command as long as the system takes for one argument, and longer, is measured and wrapped
// only as far as the header and its tooltips can show: they show its start, ending in "…".
TEST_F(DetailTest, ALongNameOrCommandShowsItsStartInTheHeaderAndItsTooltips) {
    // The two texts differ in where they can break: this one is a single word of 307200 letters,
    // the other has a blank after every fourth letter.
    const std::string word(300 * 1024, 'a');
    std::string words;
    while (words.size() < 300 * 1024)
        words += "word ";
    for (const std::string& text : {word, words}) {
        const QString whole = QString::fromStdString(text);
        // The same text serves as name and command, so both labels of the header are put to the
        // test.
        addEntry(text, 1000, ProcessStatus::stopped(), false, text);
        makeView();
        DetailHeader* header = view->pane()->header();
        for (design::ElidedLabel* label : {header->nameLabel(), view->findChild<design::ElidedLabel*>("detailCommand")}) {
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), whole);
            EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026)));
            // The width must depend on the measured start of the text and not on its full length.
            EXPECT_LT(label->sizeHint().width(), 2 * label->fontMetrics().maxWidth() * design::longestMeasuredLine);

            const QString tooltip = label->toolTip();
            // The limit holds for the text itself; twice that leaves room for what wrapping adds
            // to it.
            EXPECT_LE(tooltip.size(), 2 * design::longestTooltipText);
            const QStringList lines = tooltipLines(tooltip);
            EXPECT_LE(lines.size(), design::longestTooltipLines);
            // This must stop the test on failure, because the next step removes the last character
            // on the assumption that it is the ellipsis.
            ASSERT_TRUE(lines.back().endsWith(QChar(0x2026)));
            // The single word is broken inside, so its lines join without a separator; the other
            // text loses a blank at each break and gets it back here.
            const QString shown = lines.join(text == word ? QString() : QStringLiteral(" ")).chopped(1);
            EXPECT_TRUE(whole.startsWith(shown)) << shown.left(200).toStdString();
            // An empty tooltip would also count as a start of the whole text, hence a lower bound
            // on its length.
            EXPECT_GT(shown.size(), design::longestTooltipText / 2);
        }
        // The view goes before the next round adds its entry and makes a new one.
        view.reset();
    }
}

TEST_F(DetailTest, TheHeaderShowsNameStatusCommandAndOnlyOpenableLinks) {
    auto entry = addEntry("web");
    makeView();
    DetailHeader* header = view->pane()->header();
    EXPECT_EQ(header->nameLabel()->text(), "web");
    EXPECT_EQ(header->badge()->status(), ProcessStatus::stopped());
    EXPECT_TRUE(header->links()->isHidden());

    // Shown as printed, escapes kept.
    entry->appendOutput("listening on http://localhost:3000/a%20b", false);
    EXPECT_EQ(header->links()->labelText(), "http://localhost:3000/a%20b");
    // The click reaches a fake launcher that records the address, so no browser opens.
    QTest::mouseClick(header->links()->singleLink(), Qt::LeftButton);
    ASSERT_EQ(fakes.launcher.openedUrls.size(), 1u);
    EXPECT_EQ(fakes.launcher.openedUrls[0], QUrl("http://localhost:3000/a%20b"));

    entry->appendOutput("also https://example.com/a and https://example.com/b", false);
    // The link found earlier still counts: one and two make three. With several links the header
    // shows their number, and the menu holds an action for each.
    EXPECT_EQ(header->links()->labelText(), "3 links detected");
    EXPECT_EQ(header->links()->menuButton()->menu()->actions().size(), 3);

    entry->setStatus(ProcessStatus::crashed(2));
    EXPECT_EQ(header->badge()->status(), ProcessStatus::crashed(2));
}

TEST_F(DetailTest, WithNothingSelectedTheEmptyStateOpensThePalette) {
    auto entry = addEntry("one");
    makeView();
    // The added entry is already selected at this point, so the pane shows it.
    EXPECT_FALSE(view->isShowingEmptyState());
    state->setSelectedProcessId(std::nullopt);
    EXPECT_TRUE(view->isShowingEmptyState());
    // A query left from an earlier search must be gone when the palette opens, or it would start
    // out filtered.
    state->setSearchQuery("leftover");
    view->emptyState()->browseButton()->click();
    EXPECT_EQ(state->searchQuery(), "");
    EXPECT_TRUE(state->isCommandPaletteVisible());
    state->setSelectedProcessId(entry->id());
    EXPECT_FALSE(view->isShowingEmptyState());
}

// With nothing selected when the view is made, the choice waits one turn of the event loop: a selection
// restored in that turn shows its entry and no empty state is made; otherwise the empty state appears.
TEST_F(DetailTest, TheEmptyStateIsMadeOnlyWhenNothingIsSelectedAfterTheStart) {
    // The view is made before the entry, so nothing is selected while it is constructed.
    view = std::make_unique<ProcessDetailView>(*state);
    auto entry = addEntry("restored");
    ASSERT_TRUE(waitFor([&] { return view->process() == entry; }));
    QCoreApplication::processEvents();
    // A null pointer shows that the empty state was not made at all, which is more than being
    // hidden.
    EXPECT_EQ(view->emptyState(), nullptr);
    EXPECT_FALSE(view->isShowingEmptyState());

    state->setSelectedProcessId(std::nullopt);
    view = std::make_unique<ProcessDetailView>(*state);
    // Directly after construction the decision is still open; only the wait below lets the event
    // loop turn and the empty state appear.
    EXPECT_FALSE(view->isShowingEmptyState());
    EXPECT_TRUE(waitFor([&] { return view->isShowingEmptyState(); }));
}

// The output store on a small disk of its own, to fill up and free again.
class FullStoreDetailTest : public DetailTest {
  protected:
    void SetUp() override {
        // The disk must be in place before the base class sets up, so that what is created under
        // "runtime" lands on these 8 MiB. Mounted afterwards it would cover files already there.
        tmpfs = std::make_unique<SmallTmpfs>(env.root() / "runtime", 8 * 1048576);
        DetailTest::SetUp();
    }
    void TearDown() override {
        // The space is given back before the base class tears down, so that the work there does
        // not meet a full disk. The pointer is null if creating the disk did not succeed.
        if (tmpfs) tmpfs->release();
        DetailTest::TearDown();
    }
    std::unique_ptr<SmallTmpfs> tmpfs;
};

TEST_F(FullStoreDetailTest, TheLostOutputWarningStaysInViewWhileTheDiskIsFull) {
    // Without a disk of its own the test has nothing it can fill, so it is skipped.
    RUNYARD_SKIP_UNLESS_MOUNTED(*tmpfs);
    const QString warningText = QString::fromUtf8(
        "⚠ Output could not be saved (database or disk is full); lines are lost until it can be written again");
    makeView();
    // The child never ends by itself and sleeps 0.01 seconds after each line, so it prints at most
    // about 100 lines a second and output is still arriving when the disk fills.
    auto entry = run("printer", "i=0; while :; do i=$((i+1)); echo line $i; sleep 0.01; done");
    ASSERT_TRUE(waitFor([&] { return bufferHas(*entry, "line 5"); }));
    QLabel* warning = view->pane()->outputWarning();
    // Lines have been taken while there was space, so the warning must not be there yet.
    EXPECT_FALSE(warning->isVisible());

    ASSERT_TRUE(tmpfs->fill());
    ASSERT_TRUE(waitFor([&] { return warning->isVisible(); }, longWait));
    EXPECT_EQ(warning->text(), warningText);
    // Output goes on; the warning stays, drawn in the pane.
    const int64_t shownAt = entry->outputAppendCount();
    // More than 100 further appends while the disk is full show that the entry goes on taking
    // output; at the child's pace that needs about a second or more.
    ASSERT_TRUE(waitFor([&] { return entry->outputAppendCount() > shownAt + 100; }, longWait));
    EXPECT_TRUE(warning->isVisible());
    // isVisible() does not tell whether the label is covered or cut off, so the grabbed pixels are
    // searched for its yellow as well.
    const QImage image = view->grab().toImage();
    const QRect area(warning->mapTo(view.get(), QPoint(0, 0)), warning->size());
    EXPECT_TRUE(hasColor(image, area, design::Color::systemYellow(), 40));

    // Space returns: the store takes lines again and the warning goes.
    tmpfs->release();
    EXPECT_TRUE(waitFor([&] { return !warning->isVisible(); }, longWait));
    // The entry's own report of unsaved output must be cleared too, not only the label hidden.
    EXPECT_TRUE(entry->outputNotSaved().empty());
}

} // namespace runyard::test
