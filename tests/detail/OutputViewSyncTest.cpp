// The output view in step with the engine's ring buffer: incremental appends, trimming, full renders,
// clearing, font changes, and the scroll position across trimming, resizing and process switches.
#include <QScrollBar>
#include "tests/detail/DetailTestSupport.h"
#include "tests/gui_support/EventCounter.h"

namespace runyard::test {

namespace {
QString joined(int first, int last) {
    QStringList lines;
    for (int i = first; i <= last; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(u'\n');
}
} // namespace

TEST_F(DetailTest, FirstShowingRendersTheBufferThenAppendsOnlyNewLinesAndFollows) {
    auto entry = addEntry("a");
    appendLines(*entry, 3);
    makeView();
    EXPECT_EQ(view->displayedText(), joined(0, 2));
    EXPECT_EQ(view->lineCount(), 3);
    EXPECT_TRUE(view->isFollowing());

    const auto before = output().timings();
    appendLines(*entry, 4, "line ", 3);
    ASSERT_TRUE(synced(entry));
    EXPECT_EQ(view->displayedText(), joined(0, 6));
    // One coalesced synchronisation, no full render.
    EXPECT_EQ(output().timings().syncs - before.syncs, 1);
    EXPECT_EQ(output().timings().fullRenders, before.fullRenders);
    // Following: the newest line is in view.
    EXPECT_FALSE(output().characterRect(output().entry()->lineStart(6)).isEmpty());
}

TEST_F(DetailTest, TrimmingKeepsAsManyLinesAsTheBufferAndCountsTheRemovedText) {
    auto entry = addEntry("a", 5);
    appendLines(*entry, 5);
    makeView();
    const qint64 revision = output().textRevision();
    appendLines(*entry, 2, "line ", 5);
    ASSERT_TRUE(synced(entry));
    EXPECT_EQ(view->displayedText(), joined(2, 6));
    EXPECT_EQ(view->lineCount(), 5);
    EXPECT_EQ(output().trimmedLength(), QString("line 0\nline 1\n").size());
    EXPECT_EQ(output().textRevision(), revision);

    // A burst of at least the buffer's size renders everything again.
    appendLines(*entry, 7, "line ", 7);
    ASSERT_TRUE(synced(entry));
    EXPECT_EQ(view->displayedText(), joined(9, 13));
    EXPECT_EQ(output().textRevision(), revision + 1);
    EXPECT_EQ(output().trimmedLength(), 0);
}

TEST_F(DetailTest, ABacklogTakenOverSeveralTicksEndsWithTheBuffersLinesFollowedToTheEnd) {
    auto entry = addEntry("a", 20000);
    appendLines(*entry, 20000);
    makeView();
    const qint64 renders = output().timings().fullRenders;
    // Several batches (less than half the buffer: short ticks), then a larger backlog (ticks with a
    // longer budget and no cap on their lines); trimming keeps the buffer's lines, and no full render
    // happens.
    appendLines(*entry, 4500, "line ", 20000);
    ASSERT_TRUE(synced(entry));
    EXPECT_EQ(view->lineCount(), 20000);
    EXPECT_EQ(output().trimmedLength(), joined(0, 4499).size() + 1);
    appendLines(*entry, 12000, "line ", 24500);
    ASSERT_TRUE(synced(entry));
    EXPECT_EQ(view->displayedText(), joined(16500, 36499));
    EXPECT_EQ(output().timings().fullRenders, renders);
    EXPECT_TRUE(output().isFollowing());
    EXPECT_FALSE(output().characterRect(output().entry()->lineStart(19999)).isEmpty());
}

TEST_F(DetailTest, ABurstOfMoreThanTheBufferWhileFollowingIsRenderedAfreshInBatches) {
    auto entry = addEntry("a", 30000);
    appendLines(*entry, 10);
    makeView();
    // Every reading of the clock is a millisecond later: a tick takes a batch per millisecond of its
    // budget, however fast the machine.
    output().setSyncClock([now = qint64(0)]() mutable { return now += 1'000'000; });
    const int64_t mostLinesPerTick = OutputTextView::catchUpBudgetNanos / 1'000'000 * OutputTextView::linesPerBatch;
    const qint64 revision = output().textRevision();
    const qint64 renders = output().timings().fullRenders;
    const qint64 syncs = output().timings().syncs;
    appendLines(*entry, 45000, "line ", 10);

    // Tick by tick, the emptied text grows by a bounded number of lines until it holds the buffer.
    std::vector<qint64> lineCounts;
    while (lineCounts.size() < 100 && (lineCounts.empty() || lineCounts.back() < 30000)) {
        output().syncNow();
        lineCounts.push_back(output().lineCount());
    }
    ASSERT_EQ(lineCounts.back(), 30000);
    EXPECT_GT(lineCounts.size(), 1u);
    qint64 before = 0;
    for (qint64 count : lineCounts) {
        EXPECT_GT(count, before);
        EXPECT_LE(count - before, mostLinesPerTick);
        before = count;
    }
    EXPECT_EQ(output().timings().syncs - syncs, qint64(lineCounts.size()));
    ASSERT_TRUE(synced(entry));
    EXPECT_EQ(view->displayedText(), joined(15010, 45009));
    // One whole replacement, and nothing trimmed since.
    EXPECT_EQ(output().textRevision(), revision + 1);
    EXPECT_EQ(output().timings().fullRenders, renders + 1);
    EXPECT_EQ(output().trimmedLength(), 0);
    EXPECT_TRUE(output().isFollowing());
    EXPECT_FALSE(output().characterRect(output().entry()->lineStart(29999)).isEmpty());
}

TEST_F(DetailTest, ClearFromTheContextMenuEmptiesTheTextAndTheNextLineHasNoLeadingBreak) {
    auto entry = addEntry("a");
    appendLines(*entry, 3);
    makeView();
    const auto entries = output().contextMenuEntries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].title, "Copy");
    EXPECT_FALSE(entries[0].enabled);
    EXPECT_EQ(entries[1].title, "Copy All Output");
    EXPECT_EQ(entries[2].kind, design::MenuEntry::Kind::divider);
    EXPECT_EQ(entries[3].title, "Clear");

    output().triggerMenuEntry(OutputMenuAction::clear);
    EXPECT_EQ(entry->outputBuffer().count(), 0);
    ASSERT_TRUE(synced(entry));
    EXPECT_EQ(view->displayedText(), "");
    entry->appendOutput("after", false);
    ASSERT_TRUE(synced(entry));
    EXPECT_EQ(view->displayedText(), "after");
}

TEST_F(DetailTest, AScrolledUpViewKeepsItsLinesWhileOldOnesAreTrimmedAndFollowsAgainAtTheEnd) {
    auto entry = addEntry("a", 300);
    appendLines(*entry, 300);
    makeView({800, 400});
    ASSERT_TRUE(output().isFollowing());
    ASSERT_TRUE(waitPastDeferredSteps(OutputTextView::trackingDelay)); // user scrolls count from now on

    // Scroll up by hand with the wheel: following stops.
    for (int i = 0; i < 20; ++i) {
        QWheelEvent wheel(QPointF(100, 100), output().viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(output().viewport(), &wheel);
    }
    EXPECT_FALSE(output().isFollowing());
    const qint64 top = output().topLine();
    const QString topText = output().entry()->displayLine(top);
    ASSERT_GT(top, 20);

    appendLines(*entry, 15, "line ", 300);
    ASSERT_TRUE(synced(entry));
    EXPECT_EQ(output().topLine(), top - 15);
    EXPECT_EQ(output().entry()->displayLine(output().topLine()), topText);
    EXPECT_FALSE(output().isFollowing());

    // A narrower window re-wraps the text but the same line stays on top.
    view->resize(600, 380);
    QApplication::processEvents();
    EXPECT_EQ(output().entry()->displayLine(output().topLine()), topText);

    // The End key is a user scroll to the bottom: following resumes.
    output().setFocus();
    QTest::keyClick(&output(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(output().isFollowing());
    appendLines(*entry, 3, "line ", 315);
    ASSERT_TRUE(synced(entry));
    EXPECT_EQ(output().entry()->displayLine(output().lineCount() - 1), "line 317");
    EXPECT_FALSE(output().characterRect(output().entry()->lineStart(output().lineCount() - 1)).isEmpty());
}

TEST_F(DetailTest, SwitchingProcessesKeepsEachPositionAndAFontChangeRendersAgainAtTheSameLine) {
    auto a = addEntry("a", 500);
    appendLines(*a, 400);
    auto b = addEntry("b", 500);
    appendLines(*b, 50, "b ");
    state->setSelectedProcessId(a->id());
    makeView({800, 400});
    output().scrollToLine(120);
    ASSERT_TRUE(waitPastDeferredSteps(OutputTextView::trackingDelay)); // user scrolls count from now on
    QTest::keyClick(&output(), Qt::Key_Down); // a user scroll: no longer at the end
    ASSERT_FALSE(output().isFollowing());
    const qint64 top = output().topLine();

    state->setSelectedProcessId(b->id());
    EXPECT_EQ(view->displayedText().left(3), "b 0");
    EXPECT_TRUE(output().isFollowing());
    state->setSelectedProcessId(a->id());
    EXPECT_EQ(output().topLine(), top);
    EXPECT_FALSE(output().isFollowing());

    // A new font size is a full render at the next synchronisation; the same line stays on top.
    const qint64 renders = output().timings().fullRenders;
    settings->setOutputFontSize(16);
    a->appendOutput("more", false);
    ASSERT_TRUE(synced(a));
    EXPECT_EQ(output().timings().fullRenders, renders + 1);
    EXPECT_EQ(output().outputFont().regular.pixelSize(), 16);
    EXPECT_EQ(output().topLine(), top);

    // A missing family falls back to the system's fixed font; an absurd size is clamped.
    settings->setOutputFontFamily("No Such Font Family");
    settings->setOutputFontSize(100000);
    a->appendOutput("again", false);
    ASSERT_TRUE(synced(a));
    EXPECT_EQ(output().outputFont().regular.pixelSize(), 72);
    EXPECT_TRUE(QFontInfo(output().outputFont().regular).fixedPitch());
}

TEST_F(DetailTest, TheCachedTextOfAnEntryThatLeavesTheListIsDropped) {
    auto a = addEntry("a");
    auto b = addEntry("b");
    makeView();
    state->setSelectedProcessId(a->id());
    EXPECT_TRUE(state->outputTextCache().find(a->id()));
    EXPECT_TRUE(state->outputTextCache().find(b->id()));
    state->modifyRunningProcesses([&](auto& list) { list.erase(list.begin()); });
    EXPECT_FALSE(state->outputTextCache().find(a->id()));
    EXPECT_TRUE(state->outputTextCache().find(b->id()));
}

TEST_F(DetailTest, SwitchingBackToAScrolledUpStoppedEntryShowsItsTextAndPositionAtOnce) {
    auto x = addEntry("x", 500);
    appendLines(*x, 400, "x ");
    auto y = addEntry("y", 500);
    appendLines(*y, 50, "y ");
    state->setSelectedProcessId(x->id());
    makeView({800, 400});
    output().setFocus();
    ASSERT_TRUE(waitFor([&] {
        QTest::keyClick(&output(), Qt::Key_PageUp); // a user scroll once tracking is armed
        return !output().isFollowing();
    }));
    const qint64 top = output().topLine();
    const int barValue = output().verticalScrollBar()->value();
    ASSERT_LT(barValue, output().verticalScrollBar()->maximum());

    state->setSelectedProcessId(y->id());
    QApplication::processEvents();
    ASSERT_EQ(output().verticalScrollBar()->value(), output().verticalScrollBar()->maximum());
    EventCounter paints(output().viewport(), QEvent::Paint);
    state->setSelectedProcessId(x->id());
    EXPECT_EQ(output().topLine(), top);
    EXPECT_EQ(output().verticalScrollBar()->value(), barValue);
    EXPECT_TRUE(waitFor([&] { return paints.count > 0; }));
}

} // namespace runyard::test
