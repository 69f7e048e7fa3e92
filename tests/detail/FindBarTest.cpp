// Find in output through the find bar and the pane's keys: counts, navigation, errors, highlights,
// the menu's requests, and matches that follow the text while old lines are trimmed.
#include <QLabel>
#include <QSignalSpy>
#include <QToolTip>

#include "Runyard/design/Colors.h"
#include "Runyard/design/TabOrder.h"
#include "Runyard/design/TooltipText.h"
#include "Runyard/design/widgets/RoutedLineEdit.h"
#include "Runyard/design/widgets/SearchNavButton.h"
#include "Runyard/design/widgets/SearchToggleButton.h"
#include "Runyard/detail/find/FindBar.h"
#include "tests/design/PixelSupport.h"
#include "tests/detail/DetailTestSupport.h"

namespace runyard::test {

namespace {
QString statusText(ProcessDetailView& view) {
    return view.findBar() ? view.findBar()->statusLabel()->text() : QString();
}

// Ctrl+F from the pane: the find bar's field once it has the focus, or null when no bar opens or its
// field never takes the focus.
design::RoutedLineEdit* openFindBar(ProcessDetailView& view) {
    view.pane()->setFocus();
    QTest::keyClick(view.pane(), Qt::Key_F, Qt::ControlModifier);
    if (!view.findBar()) return nullptr;
    design::RoutedLineEdit* field = view.findBar()->field();
    return waitFor([&] { return field->hasFocus(); }) ? field : nullptr;
}
} // namespace

// In the output, the other matches' letters (in the output's own light colour over the weaker yellow)
// and a link's letters read at 4.5:1 or more, measured on the pixels.
TEST_F(DetailTest, OtherMatchesAndLinksReadInTheOutput) {
    auto entry = addEntry("find");
    entry->appendOutput("an error here", false);
    entry->appendOutput("docs at https://example.com/guide", false);
    entry->appendOutput("the error again", false);
    makeView();
    design::RoutedLineEdit* field = openFindBar(*view);
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "error");
    ASSERT_TRUE(waitFor([&] { return statusText(*view) == "1/2"; })); // the first line's is the current one
    const QImage image = grabOutput().convertToFormat(QImage::Format_ARGB32);
    auto span = [&](qint64 start, int length) {
        QRect area;
        for (int i = 0; i < length; ++i) area = area.united(output().characterRect(start + i));
        return area;
    };
    const OutputSearchMatch other = entry->searchState().matches().at(1);
    const auto match = testing::drawnContrast(image, span(other.start, int(other.length)));
    EXPECT_GE(match.drawn, 4.5) << "on " << match.background.name().toStdString();
    const qint64 link = output().entry()->lineStart(1) + QStringLiteral("docs at ").size();
    const auto seen = testing::drawnContrast(image, span(link, QStringLiteral("https://example.com/guide").size()));
    EXPECT_GE(seen.drawn, 4.5) << "on " << seen.background.name().toStdString();
}

TEST_F(DetailTest, TheFindBarSearchesNavigatesAndCloses) {
    auto entry = addEntry("find");
    entry->appendOutput("an error here", false);
    entry->appendOutput("fine", false);
    entry->appendOutput("ERROR again", false);
    entry->appendOutput("last error", false);
    makeView();
    design::RoutedLineEdit* field = openFindBar(*view);
    ASSERT_TRUE(field);
    EXPECT_EQ(statusText(*view), "0/0");
    EXPECT_FALSE(view->findBar()->nextButton()->isEnabled());

    // Tab reaches the bar where it stands: before the output under it.
    const QList<QWidget*> stops = design::tabStops(view->window());
    ASSERT_GE(stops.indexOf(field), 0);
    EXPECT_LT(stops.indexOf(field), stops.indexOf(&output()));

    QTest::keyClicks(field, "error");
    ASSERT_TRUE(waitFor([&] { return statusText(*view) == "1/3"; }));
    EXPECT_TRUE(view->findBar()->nextButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(statusText(*view), "2/3");
    QTest::keyClick(field, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    EXPECT_EQ(statusText(*view), "1/3");
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(statusText(*view), "3/3");
    QTest::keyClick(view->pane(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(statusText(*view), "1/3");

    // The current match is drawn in the stronger yellow.
    const qint64 first = entry->searchState().matches().at(0).start;
    const QImage image = grabOutput();
    const QColor strong = design::Color::currentSearchHighlight();
    const QColor blended((strong.red() * 204 + 34 * 51) / 255, (strong.green() * 204 + 34 * 51) / 255,
                         (strong.blue() * 204 + 34 * 51) / 255);
    EXPECT_TRUE(hasColor(image, output().characterRect(first), blended, 25));
    // Its letters are dark, readable on the yellow (light text on it is not), and other matches keep theirs.
    EXPECT_TRUE(hasColor(image, output().characterRect(first), OutputColors::standard().currentMatchText, 30));
    EXPECT_GE(testing::contrastRatio(OutputColors::standard().currentMatchText, blended), 7.0);
    const qint64 second = entry->searchState().matches().at(1).start;
    EXPECT_FALSE(hasColor(image, output().characterRect(second), OutputColors::standard().currentMatchText, 30));

    // Case sensitivity and regular expressions.
    view->findBar()->caseToggle()->click();
    ASSERT_TRUE(waitFor([&] { return statusText(*view) == "1/2"; }));
    view->findBar()->regexToggle()->click();
    field->setText("(");
    emit field->textEdited("(");
    ASSERT_TRUE(waitFor([&] { return statusText(*view) == "Error"; }));
    EXPECT_TRUE(view->findBar()->statusLabel()->toolTip().startsWith("Invalid regex: "));
    EXPECT_TRUE(entry->searchState().matches().empty());
    EXPECT_FALSE(output().hasSearchHighlights());
    field->setText("e.+r");
    emit field->textEdited("e.+r");
    ASSERT_TRUE(waitFor([&] { return statusText(*view) == "1/2"; }));

    // Escape closes the bar and clears the query; reopening shows an empty field, options kept.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(view->findBar());
    EXPECT_EQ(entry->searchState().searchText(), "");
    EXPECT_TRUE(entry->searchState().matches().empty());
    EXPECT_FALSE(output().hasSearchHighlights());
    state->setShouldOpenOutputSearch(true);
    EXPECT_FALSE(state->shouldOpenOutputSearch());
    ASSERT_TRUE(view->findBar());
    EXPECT_EQ(view->findBar()->field()->text(), "");
    EXPECT_TRUE(view->findBar()->caseToggle()->isChecked());
    EXPECT_TRUE(view->findBar()->regexToggle()->isChecked());
}

TEST_F(DetailTest, MenuRequestsActOnceAndAreClearedAlsoWithTheBarClosed) {
    auto entry = addEntry("requests");
    entry->appendOutput("x x x", false);
    makeView();
    entry->searchState().setCurrentMatchIndex(0);
    state->setShouldFindNext(true);
    EXPECT_FALSE(state->shouldFindNext());
    EXPECT_EQ(entry->searchState().currentMatchIndex(), 0);
    // Ctrl+G with the bar closed is not the pane's: it travels on.
    EXPECT_EQ(view->pane()->keyAction(Qt::Key_G, Qt::ControlModifier), DetailKeyAction::none);

    state->setShouldOpenOutputSearch(true);
    entry->searchState().setSearchText("x");
    ASSERT_TRUE(waitFor([&] { return entry->searchState().matches().size() == 3; }));
    state->setShouldFindNext(true);
    EXPECT_EQ(entry->searchState().currentMatchIndex(), 1);
    state->setShouldFindPrevious(true);
    state->setShouldFindPrevious(true);
    EXPECT_EQ(entry->searchState().currentMatchIndex(), 2);
    EXPECT_FALSE(state->shouldFindPrevious());
}

TEST_F(DetailTest, NewOutputResearchesAndTheCurrentMatchStaysOnItsTextWhileLinesAreTrimmed) {
    auto entry = addEntry("trim", 20);
    for (int i = 0; i < 20; ++i)
        entry->appendOutput((i % 2 ? "other " : "match ") + std::to_string(i), false);
    makeView();
    state->setShouldOpenOutputSearch(true);
    entry->searchState().setSearchText("match");
    ASSERT_TRUE(waitFor([&] { return entry->searchState().matches().size() == 10; }));
    entry->searchState().nextMatch();
    entry->searchState().nextMatch();
    entry->searchState().nextMatch(); // "match 6"
    const auto textOfCurrent = [&] {
        const auto match = entry->searchState().currentMatch();
        if (!match) return QString();
        const qint64 line = output().entry()->lineAt(match->start);
        return output().entry()->displayLine(line);
    };
    ASSERT_EQ(textOfCurrent(), "match 6");

    // Four new lines push four old ones (two matches) out of the buffer.
    QSignalSpy passes(&output().search(), &OutputSearchDriver::passFinished);
    for (int i = 20; i < 24; ++i)
        entry->appendOutput((i % 2 ? "other " : "match ") + std::to_string(i), false);
    ASSERT_TRUE(synced(entry));
    ASSERT_TRUE(waitFor([&] { return passes.count() > 0; }));
    EXPECT_EQ(entry->searchState().matches().size(), 10u);
    EXPECT_EQ(textOfCurrent(), "match 6");
    EXPECT_EQ(entry->searchState().currentMatchIndex(), 1);
    EXPECT_EQ(entry->searchState().matchCountLabel(), "2/10");
}

TEST_F(DetailTest, ACatastrophicPatternFailsWithAnExplanationInsteadOfHoldingTheSearch) {
    auto entry = addEntry("slow", 5000);
    for (int i = 0; i < 3000; ++i)
        entry->appendOutput("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod.", false);
    makeView();
    output().search().setBudget(std::chrono::milliseconds(300));
    state->setShouldOpenOutputSearch(true);
    entry->searchState().setRegexEnabled(true);
    entry->searchState().setSearchText("(\\w+\\s?)+$");
    ASSERT_TRUE(waitFor([&] { return entry->searchState().regexError().has_value(); }));
    EXPECT_EQ(statusText(*view), "Error");
    EXPECT_TRUE(entry->searchState().regexError()->contains("too long"));
    // The explanation is long: its tooltip wraps at about 400 pixels instead of spanning the screen.
    const QStringList lines = tooltipLines(view->findBar()->statusLabel()->toolTip());
    EXPECT_GT(lines.size(), 1);
    for (const QString& line : lines)
        EXPECT_LE(QFontMetrics(QToolTip::font()).horizontalAdvance(line), design::tooltipWidth) << line.toStdString();
    EXPECT_EQ(lines.join(' '), *entry->searchState().regexError());

    // A plain query afterwards works, and the error goes.
    entry->searchState().setRegexEnabled(false);
    entry->searchState().setSearchText("eiusmod");
    ASSERT_TRUE(waitFor([&] { return !entry->searchState().regexError() && entry->searchState().matches().size() == 3000; }));
}

TEST_F(DetailTest, CtrlFReturnsToTheOpenFindBarWithItsTextSelected) {
    auto entry = addEntry("find");
    entry->appendOutput("an error here", false);
    makeView();
    design::RoutedLineEdit* field = openFindBar(*view);
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "error");

    // A click in the output takes the focus; the menu's Ctrl+F brings it back to the field.
    QTest::mouseClick(output().viewport(), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(waitFor([&] { return !field->hasFocus(); }));
    state->setShouldOpenOutputSearch(true);
    ASSERT_EQ(view->findBar()->field(), field);
    EXPECT_TRUE(waitFor([&] { return field->hasFocus(); }, 5000));
    EXPECT_EQ(field->selectedText(), "error");
    QTest::keyClicks(QApplication::focusWidget(), "fine");
    EXPECT_EQ(field->text(), "fine");
}

} // namespace runyard::test
