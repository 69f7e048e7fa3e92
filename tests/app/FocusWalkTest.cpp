// Every Tab stop of every window shows where the focus is: walking each window's Tab chain, the area
// around the control with the focus changes from how it looks without the focus by at least 3:1 in
// some pixel (a ring, a highlight or a caret), and the control is in sight, scrolled into view
// whichever way the focus came.
#include <QAbstractButton>
#include <QScrollArea>
#include <algorithm>

#include "Runyard/app/ViewFactories.h"
#include "Runyard/settings/SettingsView.h"
#include "Runyard/settings/SettingsWindow.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/design/PixelSupport.h"

namespace runyard::test {
namespace {

std::string nameOf(const QWidget* widget) {
    if (!widget) return "(none)";
    QString name = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) name += " " + widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) name += " \"" + button->text() + "\"";
    return name.toStdString();
}

// The strongest contrast between the same pixel of two pictures of one size.
double strongestChange(const QImage& a, const QImage& b) {
    double best = 1;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            best = std::max(best, testing::contrastRatio(a.pixelColor(x, y), b.pixelColor(x, y)));
    return best;
}

// Why `widget` is not wholly in sight: the scroll area or the window it lies outside of; empty when in sight.
std::string outOfSight(const QWidget* widget) {
    const QWidget* window = widget->window();
    for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
        const auto* area = qobject_cast<const QScrollArea*>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(widget)) continue;
        const QRect inViewport(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        if (!area->viewport()->rect().contains(inViewport)) return "outside the viewport of " + nameOf(area);
    }
    if (!window->rect().contains(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()))) return "outside the window";
    return {};
}

// Presses `key` (Tab or Shift+Tab) `presses` times from the window's current focus; each control it
// reaches must be in sight.
void walkInSight(QWidget* window, Qt::Key key, size_t presses, const std::string& where) {
    for (size_t i = 0; i < presses; ++i) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, key);
        QApplication::processEvents();
        QWidget* stop = QApplication::focusWidget();
        ASSERT_TRUE(stop && stop->window() == window) << where << ": the focus left the window after " << nameOf(from);
        const std::string hidden = outOfSight(stop);
        EXPECT_TRUE(hidden.empty()) << where << ": " << nameOf(stop) << " has the focus " << hidden << " after "
                                    << (key == Qt::Key_Tab ? "Tab" : "Shift+Tab") << " from " << nameOf(from);
    }
}

// Presses Tab from the window's current focus until the chain comes round again (at most `limit`
// stops) and checks each stop for a visible focus. Returns the stops, in order.
std::vector<QWidget*> walkTabChain(QWidget* window, int limit = 40) {
    std::vector<QWidget*> stops;
    // A plain widget that takes the focus away, so the same area can be seen without it.
    QWidget elsewhere(window);
    elsewhere.setFocusPolicy(Qt::ClickFocus);
    elsewhere.setGeometry(0, 0, 1, 1);
    elsewhere.show();
    for (int i = 0; i < limit; ++i) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, Qt::Key_Tab);
        QApplication::processEvents();
        QWidget* stop = QApplication::focusWidget();
        if (!stop || stop->window() != window) {
            ADD_FAILURE() << "Tab left the window after " << nameOf(from);
            break;
        }
        if (!stops.empty() && stop == stops.front()) break;
        stops.push_back(stop);
        // The stop and a few pixels round it, where a ring is drawn.
        const QRect area =
            QRect(stop->mapTo(window, QPoint(0, 0)), stop->size()).adjusted(-4, -4, 4, 4).intersected(window->rect());
        const QImage focused = window->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
        elsewhere.setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        const QImage unfocused = window->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_GE(strongestChange(focused, unfocused), 3.0) << "no visible focus at " << nameOf(stop);
        stop->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    return stops;
}

class FocusWalkTest : public ShellTest {};

TEST_F(FocusWalkTest, EveryTabStopOfTheMainWindowShowsItsFocus) {
    makeShell(standardViews());
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    RunningProcessPtr entry = run("server");
    state().setSelectedProcessId(entry->id());
    QApplication::processEvents();
    const std::vector<QWidget*> stops = walkTabChain(&window());
    EXPECT_GE(stops.size(), 3u); // the list, the bar's button, the output and the footer's buttons
}

TEST_F(FocusWalkTest, EveryTabStopOfTheSettingsWindowShowsItsFocus) {
    makeShell(standardViews());
    shell->start();
    shell->showSettings();
    QWidget* settingsWindow = shell->settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    settingsWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow));
    const std::vector<QWidget*> stops = walkTabChain(settingsWindow);
    EXPECT_GE(stops.size(), 5u);
    // Shift+Tab from the first stop lands on a stop that shows its focus too.
    ASSERT_FALSE(stops.empty());
    stops.front()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stops.front(), Qt::Key_Backtab);
    QApplication::processEvents();
    EXPECT_NE(std::find(stops.begin(), stops.end(), QApplication::focusWidget()), stops.end())
        << nameOf(QApplication::focusWidget());
}

// Each tab of Settings, taller than the window, walked twice round both ways: the chain passes through
// the tab bar, so the form is reached from outside it, at its top and at its bottom.
TEST_F(FocusWalkTest, EveryTabStopOfEverySettingsTabIsScrolledIntoView) {
    makeShell(standardViews());
    shell->start();
    shell->showSettings();
    auto* settingsWindow = qobject_cast<SettingsWindow*>(shell->settingsWindow());
    ASSERT_NE(settingsWindow, nullptr);
    settingsWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settingsWindow));
    for (SettingsTab tab : allSettingsTabs()) {
        settingsWindow->view()->setSelectedTab(tab);
        QApplication::processEvents();
        const std::string where = title(tab).toStdString();
        const size_t stops = walkTabChain(settingsWindow).size();
        walkInSight(settingsWindow, Qt::Key_Tab, 2 * stops, where);
        walkInSight(settingsWindow, Qt::Key_Backtab, 2 * stops, where);
    }
}

TEST_F(FocusWalkTest, EveryTabStopOfTheCommandEditorShowsItsFocus) {
    makeShell(standardViews());
    shell->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    state().setCommandEditorVisible(true);
    QWidget* editor = shownEditor();
    ASSERT_NE(editor, nullptr);
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    const size_t stops = walkTabChain(editor).size();
    EXPECT_GE(stops, 5u);
    walkInSight(editor, Qt::Key_Tab, 2 * stops, "editor");
    walkInSight(editor, Qt::Key_Backtab, 2 * stops, "editor");
    state().setCommandEditorVisible(false);
}

} // namespace
} // namespace runyard::test
