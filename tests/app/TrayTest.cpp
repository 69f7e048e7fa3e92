// The tray icon and its panel, with a fake tray: present or absent, its label, and the panel's rows.
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "Runyard/app/ActivationPolicy.h"
#include "Runyard/app/TrayController.h"
#include "Runyard/app/TrayLabel.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/design/PixelSupport.h"

namespace runyard::test {
namespace {

TEST(TrayLabelTest, CountAndSpokenText) {
    EXPECT_EQ(traylabel::countText(0), "");
    EXPECT_EQ(traylabel::countText(99), "99");
    EXPECT_EQ(traylabel::countText(100), "99+");
    EXPECT_EQ(traylabel::accessibilityText(0, false), "Runyard");
    EXPECT_EQ(traylabel::accessibilityText(3, true), "Runyard, 3 running, a command has crashed");
    EXPECT_EQ(traylabel::accessibilityText(100, false), "Runyard, 100 running");
    EXPECT_EQ(TrayController::logLine(false, QRect()), "Menu bar item in menu bar: 0 (status windows: )");
    EXPECT_EQ(TrayController::logLine(true, QRect(10, 0, 38, 24)), "Menu bar item in menu bar: 1 (status windows: {{10, 0}, {38, 24}})");
}

// The icon fills its square slot at each panel size, drawn for that size (crisp at 2×), and its
// edge and its symbol read at 3:1 or more on light and dark panels.
TEST(TrayLabelTest, TheIconFillsItsSlotAndReadsOnLightAndDarkPanels) {
    const QColor panels[] = {QColor(Qt::white), QColor(240, 240, 240), QColor(Qt::black), QColor(48, 48, 50),
                             QColor(145, 145, 146)};
    for (bool crash : {false, true})
        for (int count : {0, 3, 100}) {
            const QIcon icon = traylabel::trayIcon(count, crash);
            for (int side : {16, 22, 24, 32})
                for (qreal dpr : {1.0, 2.0}) {
                    SCOPED_TRACE(QString("%1 px at %2x, count %3%4").arg(side).arg(dpr).arg(count).arg(crash ? ", crash" : "").toStdString());
                    const QImage image = icon.pixmap(QSize(side, side), dpr).toImage().convertToFormat(QImage::Format_ARGB32);
                    ASSERT_EQ(image.size(), QSize(int(side * dpr), int(side * dpr))); // drawn at that size
                    // Edge to edge: the opaque part spans the slot and covers most of it.
                    QRect spanned;
                    for (int y = 0; y < image.height(); ++y)
                        for (int x = 0; x < image.width(); ++x)
                            if (image.pixelColor(x, y).alpha() > 128) spanned |= QRect(x, y, 1, 1);
                    EXPECT_GE(spanned.width(), image.width() - 1);
                    EXPECT_GE(spanned.height(), image.height() - 1);
                    EXPECT_GE(testing::countOpaque(image), image.width() * image.height() * 8 / 10);
                    for (const QColor& panel : panels) {
                        QImage onPanel(image.size(), QImage::Format_ARGB32);
                        onPanel.fill(panel);
                        QPainter painter(&onPanel);
                        painter.drawImage(0, 0, image);
                        painter.end();
                        EXPECT_GE(testing::highestContrast(onPanel, onPanel.rect(), panel), 3.0) << panel.name().toStdString();
                        // The symbol on its tile.
                        const QRect middle(image.width() / 4, image.height() / 4, image.width() / 4, image.height() / 4);
                        EXPECT_GE(testing::highestContrast(onPanel, middle, traylabel::tileColor()), 3.0);
                    }
                }
        }
}

TEST(ActivationPolicyTest, TrayOnlyWhileNothingElseShows) {
    using activation::Policy;
    int asked = 0;
    auto visible = [&] { ++asked; return true; };
    auto hidden = [&] { ++asked; return false; };
    EXPECT_EQ(activation::desiredPolicy(false, visible, false, false), Policy::regular);
    EXPECT_EQ(asked, 0); // the tray is not asked while the setting is off
    EXPECT_EQ(activation::desiredPolicy(true, visible, false, false), Policy::accessory);
    EXPECT_EQ(activation::desiredPolicy(true, hidden, false, false), Policy::regular);
    EXPECT_EQ(activation::desiredPolicy(true, visible, true, false), Policy::regular);
    EXPECT_EQ(activation::desiredPolicy(true, visible, false, true), Policy::regular);
    EXPECT_EQ(asked, 4); // asked on every evaluation with the setting on
}

class TrayTest : public ShellTest {
  protected:
    TrayController& controller() { return shell->tray(); }
    // Three saved commands under one section, one ad-hoc entry that the panel leaves out.
    void fill() {
        api = entryWithStatus("API", ProcessStatus::running());
        state().addSeparator(api->id(), "Servers", std::string("server.rack"));
        worker = entryWithStatus("Worker", ProcessStatus::crashed(2));
        boot = entryWithStatus("Boot", ProcessStatus::starting());
        entryWithStatus("tail", ProcessStatus::running(), true);
    }
    RunningProcessPtr api, worker, boot;
};

TEST_F(TrayTest, NoTrayShowsNothingAndLeavesTheSettingAlone) {
    settings->setShowInMenuBar(true);
    makeShell();
    EXPECT_FALSE(tray->visible);
    EXPECT_FALSE(controller().isItemVisible());
    EXPECT_TRUE(settings->showInMenuBar());
    // A tray that appears later is found by the check every second.
    tray->available = true;
    EXPECT_TRUE(waitFor([&] { return tray->visible; }, 5000));
    EXPECT_TRUE(controller().isItemVisible());
    // And one that goes again.
    tray->available = false;
    EXPECT_TRUE(waitFor([&] { return !tray->visible; }, 5000));
    EXPECT_TRUE(settings->showInMenuBar());

    // Closing the main window leaves the app running; a reopen brings it back.
    shell->start();
    window().close();
    EXPECT_EQ(exits, 0);
    shell->reopen();
    EXPECT_TRUE(window().isVisible());
}

TEST_F(TrayTest, TheLabelChangesOnlyWithTheSummary) {
    trayAvailable = true;
    settings->setShowInMenuBar(true);
    makeShell();
    ASSERT_TRUE(tray->visible);
    EXPECT_EQ(tray->toolTip, "Runyard");
    fill();
    EXPECT_EQ(tray->toolTip, "Runyard, 2 running, a command has crashed");
    const int sets = tray->iconSets;
    // Running to pre-command leaves the summary as it was: the icon is not set again.
    api->setStatus(ProcessStatus::runningPreCommand());
    EXPECT_EQ(tray->iconSets, sets);
    worker->setStatus(ProcessStatus::stopped());
    EXPECT_EQ(tray->iconSets, sets + 1);
    EXPECT_EQ(tray->toolTip, "Runyard, 2 running");

    settings->setShowInMenuBar(false);
    EXPECT_FALSE(tray->visible);
}

// An icon that is hidden follows nothing; once shown it has the summary of the moment and follows again.
TEST_F(TrayTest, AnIconShownLaterStartsFromTheCurrentSummary) {
    settings->setShowInMenuBar(true);
    makeShell();
    ASSERT_FALSE(tray->visible);
    fill();
    worker->setStatus(ProcessStatus::stopped());
    EXPECT_EQ(tray->iconSets, 0);
    tray->available = true;
    ASSERT_TRUE(waitFor([&] { return tray->visible; }, 5000));
    EXPECT_EQ(tray->toolTip, "Runyard, 2 running");
    boot->setStatus(ProcessStatus::crashed(1));
    EXPECT_EQ(tray->toolTip, "Runyard, 1 running, a command has crashed");
}

TEST_F(TrayTest, ThePanelListsSavedCommandsUnderTheirSections) {
    trayAvailable = true;
    settings->setShowInMenuBar(true);
    makeShell();
    shell->start();
    fill();
    tray->click();
    TrayPanel* panel = controller().panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_EQ(panel->width(), 320);
    EXPECT_EQ(panel->headerCount(), "2 running");
    TrayPanelList* list = panel->list();
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_TRUE(list->item(0).isSection());
    EXPECT_EQ(list->item(0).sectionValue().label, "Servers");
    EXPECT_EQ(list->control(1), TrayPanelList::Control::stop);
    EXPECT_EQ(list->control(2), TrayPanelList::Control::start);
    EXPECT_EQ(list->control(3), TrayPanelList::Control::spinner);
    api->setMemoryUsageBytes(3 * 1024 * 1024);
    EXPECT_EQ(list->statusLine(1), "Running · 3 MB");
    EXPECT_EQ(list->statusLine(2), "Crashed (exit 2)");
    EXPECT_EQ(list->tooltipAt(list->buttonRect(2).center()), "Start");
    EXPECT_EQ(list->tooltipAt(list->rowRect(2).topLeft() + QPoint(30, 10)), "Show in Runyard");

    // The picture: the status dot of the running row is green, the start button of the crashed row too.
    const QImage image = list->grab().toImage();
    const QPoint dot = QPoint(7 + 3, list->rowRect(1).center().y()) * image.devicePixelRatio();
    EXPECT_GT(image.pixelColor(dot).green(), 150);
    EXPECT_LT(image.pixelColor(dot).red(), 120);

    // A status change repaints that row alone.
    const int repaints = list->rowRepaints();
    worker->setStatus(ProcessStatus::running());
    EXPECT_EQ(list->rowRepaints(), repaints + 1);
    EXPECT_EQ(panel->headerCount(), "3 running");

    // A row click selects it, closes the panel and shows the main window.
    window().close();
    list->reveal(2);
    EXPECT_EQ(state().selectedProcessId(), worker->id());
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(waitFor([&] { return controller().panel() == nullptr; }));
}

TEST_F(TrayTest, StartButtonRelaunchesAndPanelStaysOpen) {
    trayAvailable = true;
    settings->setShowInMenuBar(true);
    makeShell();
    RunningProcessPtr entry = RunningProcess::createFromCommand(saved("Sleeper", "exec sleep 60"), std::nullopt, 100);
    entry->setStatus(ProcessStatus::crashed(1));
    state().appendProcess(entry);
    controller().openPanel();
    TrayPanelList* list = controller().panel()->list();
    ASSERT_EQ(list->rowCount(), 1);
    list->pressButton(0);
    ASSERT_TRUE(waitFor([&] { return entry->status().is(ProcessStatus::Kind::running); }));
    ASSERT_TRUE(waitFor([&] { return programOf(*entry) == "sleep"; }));
    EXPECT_NE(controller().panel(), nullptr);
    EXPECT_EQ(list->control(0), TrayPanelList::Control::stop);
    list->pressButton(0);
    EXPECT_TRUE(waitFor([&] { return entry->status().is(ProcessStatus::Kind::stopped); }));
    EXPECT_EQ(list->control(0), TrayPanelList::Control::start);
}

TEST_F(TrayTest, EmptyAndLongLists) {
    trayAvailable = true;
    settings->setShowInMenuBar(true);
    makeShell();
    entryWithStatus("adhoc", ProcessStatus::running(), true);
    controller().openPanel();
    EXPECT_TRUE(controller().panel()->showsEmptyText());
    controller().closePanel();

    for (int i = 0; i < 12; ++i)
        entryWithStatus("cmd " + std::to_string(i), ProcessStatus::stopped());
    controller().openPanel();
    EXPECT_FALSE(controller().panel()->isScrolling());
    entryWithStatus("thirteenth", ProcessStatus::stopped());
    EXPECT_TRUE(controller().panel()->isScrolling());
    // Open and close many times: each panel goes when closed.
    for (int i = 0; i < 20; ++i)
        controller().togglePanel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int panels = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        panels += qobject_cast<TrayPanel*>(widget) != nullptr;
    EXPECT_LE(panels, 1);
}

TEST_F(TrayTest, ALongListScrollsByWheelToItsLastRow) {
    trayAvailable = true;
    settings->setShowInMenuBar(true);
    makeShell();
    for (int i = 0; i < 14; ++i)
        entryWithStatus("cmd " + std::to_string(i), ProcessStatus::stopped());
    controller().openPanel();
    TrayPanel* panel = controller().panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto* scroll = panel->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    TrayPanelList* list = panel->list();
    const int last = list->rowCount() - 1;
    auto lastRowInView = [&] {
        const QRect row(list->mapTo(scroll->viewport(), list->rowRect(last).topLeft()), list->rowRect(last).size());
        return scroll->viewport()->rect().contains(row);
    };
    EXPECT_FALSE(lastRowInView());
    QWidget* viewport = scroll->viewport();
    for (int i = 0; i < 20 && !lastRowInView(); ++i) {
        const QPointF at(20, 20);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    EXPECT_TRUE(lastRowInView());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
}

} // namespace
} // namespace runyard::test
