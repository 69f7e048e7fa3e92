#include <gtest/gtest.h>

#include <QPixmapCache>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include "Runyard/design/Colors.h"
#include "Runyard/design/TabOrder.h"
#include "Runyard/settings/SettingsTab.h"
#include "Runyard/settings/SettingsView.h"
#include "Runyard/settings/SettingsWindow.h"
#include "tests/design/PixelSupport.h"
#include "tests/settings/SettingsTestSupport.h"

namespace runyard {
namespace {

using testing::SettingsFixture;
namespace fs = std::filesystem;

SettingsWindow* openWindow(SettingsFixture& f) {
    auto* window = new SettingsWindow(*f.state, *f.cli, *f.skill);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    return window;
}

TEST(SettingsWindow, OpensOnGeneralAndTitlesTheVisibleTab) {
    SettingsFixture f;
    QPointer<SettingsWindow> window = openWindow(f);
    EXPECT_EQ(window->windowTitle(), "Settings > General");
    EXPECT_EQ(window->view()->size(), QSize(480, 520));
    EXPECT_FALSE(window->isModal());
    QTabBar* bar = window->view()->tabBar();
    QStringList titles;
    for (int i = 0; i < bar->count(); ++i) titles << bar->tabText(i);
    EXPECT_EQ(titles, (QStringList{"General", "Storage", "CLI Tools", "AI Agents", "About"}));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(4).center());
    EXPECT_EQ(window->view()->selectedTab(), SettingsTab::about);
    EXPECT_EQ(window->windowTitle(), "Settings > About");
    delete window;
}

TEST(SettingsWindow, EscapeAndCtrlPeriodCloseItFromAnyTab) {
    for (auto keys : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()}, std::pair{Qt::Key_Period, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        for (SettingsTab tab : allSettingsTabs()) {
            SettingsFixture f;
            QPointer<SettingsWindow> window = openWindow(f);
            window->view()->setSelectedTab(tab);
            window->activateWindow();
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
            QTest::keyClick(target, keys.first, keys.second);
            EXPECT_TRUE(test::waitFor([&] { return window.isNull(); }, 5000)) // closed and deleted
                << "tab " << int(tab) << ", key " << keys.first;
        }
    }
}

// The style's pixmaps of a window are cached under its widgets' own palettes: they can never be used
// again once it is gone, so closing it must not leave them filling the process-wide cache.
TEST(SettingsWindow, ClosingReleasesTheCachedPixmapsAndKeepsTheCacheUsable) {
    SettingsFixture f;
    const int limit = QPixmapCache::cacheLimit();
    QPointer<SettingsWindow> window = openWindow(f);
    window->grab();
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    ASSERT_TRUE(QPixmapCache::insert(QStringLiteral("held-before-closing"), pixmap));
    window->close();
    ASSERT_TRUE(test::waitFor([&] { return window.isNull(); }, 5000));
    QPixmap found;
    EXPECT_FALSE(QPixmapCache::find(QStringLiteral("held-before-closing"), &found));
    EXPECT_EQ(QPixmapCache::cacheLimit(), limit);
    EXPECT_TRUE(QPixmapCache::insert(QStringLiteral("after-closing"), pixmap));
    EXPECT_TRUE(QPixmapCache::find(QStringLiteral("after-closing"), &found));
}

TEST(SettingsWindow, EscapeInATextFieldClosesTooAndKeepsTheTypedText) {
    SettingsFixture f;
    QPointer<SettingsWindow> window = openWindow(f);
    auto* size = testing::child<QLineEdit>(window, "fontSizeField");
    size->setFocus();
    size->selectAll();
    QTest::keyClicks(size, "14");
    EXPECT_EQ(f.store->outputFontSize(), 14);
    QTest::keyClick(size, Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return window.isNull(); }, 5000));
    EXPECT_EQ(f.saved()["outputFontSize"], 14); // written when the window closed
}

// Escape in an open drop-down list closes that list only.
TEST(SettingsWindow, EscapeInAnOpenDropDownClosesOnlyTheList) {
    SettingsFixture f;
    testing::writeExecutable(f.bin / "kitty", "exit 0\n"); // a terminal for the terminal list
    QPointer<SettingsWindow> window = openWindow(f);
    window->activateWindow();
    for (const char* name : {"fontPicker", "bufferSizePicker", "retainedRunsPicker", "terminalPicker"}) {
        SCOPED_TRACE(name);
        auto* box = testing::child<QComboBox>(window, name);
        box->setFocus();
        box->showPopup();
        ASSERT_TRUE(test::waitFor([&] { return QApplication::activePopupWidget() != nullptr; }, 5000));
        QWidget* popup = QApplication::activePopupWidget();
        QWidget* target = popup->focusWidget() ? popup->focusWidget() : popup;
        QTest::keyClick(target, Qt::Key_Escape);
        ASSERT_TRUE(test::waitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        QApplication::processEvents();
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->isVisible());
    }
    // (Escape with no list open still closes it: EscapeAndCtrlPeriodCloseItFromAnyTab.)
    delete window;
}

// Tab and Backtab walk the General tab's controls in the order they stand on screen (top to bottom,
// then left to right), each scrolled into view as it is reached, and wrap round through the tab bar.
TEST(SettingsWindow, TabWalksTheGeneralTabInVisualOrder) {
    SettingsFixture f;
    testing::writeExecutable(f.bin / "kitty", "exit 0\n");
    fs::path foot = testing::writeExecutable(f.env.root() / "apps/foot", "exit 0\n");
    f.store->setCustomTerminal(CustomTerminal{"foot", "", foot.string(), "--working-dir {dir}", ""});
    f.state->setAdHocHistory({AdHocHistoryEntry{platform::Uuid::random(), "echo hi", "/tmp", {}, {}}});
    QPointer<SettingsWindow> window = openWindow(f);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* form = window->findChild<QScrollArea*>("generalForm");
    QWidget* content = form->widget();

    // Where every control stands in the whole (unscrolled) form.
    QList<QWidget*> expected;
    for (QWidget* widget : content->findChildren<QWidget*>())
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(window) && widget->isEnabled() &&
            !widget->focusProxy())
            expected << widget;
    std::stable_sort(expected.begin(), expected.end(), [&](QWidget* a, QWidget* b) {
        QRect ra(a->mapTo(content, QPoint()), a->size()), rb(b->mapTo(content, QPoint()), b->size());
        // Side by side when their heights overlap: left first; else the higher one first.
        if (ra.top() < rb.bottom() && rb.top() < ra.bottom() && ra.left() != rb.left()) return ra.left() < rb.left();
        return ra.center().y() < rb.center().y();
    });
    ASSERT_GE(expected.size(), 12);

    QList<QWidget*> forward, backward;
    QTabBar* bar = window->view()->tabBar();
    bar->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (now == bar) break;
        if (content->isAncestorOf(now)) {
            forward << now;
            QRect shown(now->mapTo(form->viewport(), QPoint()), now->size());
            EXPECT_TRUE(form->viewport()->rect().contains(shown)) << now->objectName().toStdString();
        }
    }
    EXPECT_EQ(QApplication::focusWidget(), bar); // wrapped round
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (now == bar) break;
        if (content->isAncestorOf(now)) backward.prepend(now);
    }
    auto names = [](const QList<QWidget*>& widgets) {
        QStringList list;
        for (QWidget* widget : widgets) list << widget->objectName();
        return list.join(", ").toStdString();
    };
    EXPECT_EQ(names(forward), names(expected));
    EXPECT_EQ(names(backward), names(expected));
    delete window;
}

// The General tab's text fields show their box against the form's rows (3:1 at least), as the toggles do.
TEST(SettingsWindow, TextFieldsShowTheirBorder) {
    SettingsFixture f;
    fs::path foot = testing::writeExecutable(f.env.root() / "apps/foot", "exit 0\n");
    f.store->setCustomTerminal(CustomTerminal{"foot", "", foot.string(), "", ""});
    QPointer<SettingsWindow> window = openWindow(f);
    for (const char* name : {"fontSizeField", "openArgumentsField", "runArgumentsField"}) {
        auto* field = testing::child<QLineEdit>(window, name);
        window->findChild<QScrollArea*>("generalForm")->ensureWidgetVisible(field);
        QApplication::processEvents();
        const QImage image = window->grab().toImage();
        // The field's left edge, half way down, against the row just left of it.
        const QPoint left = field->mapTo(window.data(), QPoint(0, field->height() / 2));
        const QColor background = image.pixelColor(left - QPoint(4, 0));
        const QRect edge(left.x(), left.y() - 2, 2, 4);
        EXPECT_GE(testing::highestContrast(image, edge, background), 3.0) << name;
    }
    delete window;
}

// The About tab's link (in the accent) and the white labels of the install buttons read at 4.5:1 or
// more on the window's pixels.
TEST(SettingsWindow, LinksAndPrimaryButtonsRead) {
    SettingsFixture f;
    QPointer<SettingsWindow> window = openWindow(f);
    const struct {
        SettingsTab tab;
        const char* name;
    } cases[] = {{SettingsTab::about, "aboutWebSiteLink"},
                 {SettingsTab::cliTools, "installCliButton"},
                 {SettingsTab::aiAgents, "installSkillButton"}};
    int checked = 0;
    for (const auto& c : cases) {
        window->view()->setSelectedTab(c.tab);
        QApplication::processEvents();
        auto* widget = testing::child<QWidget>(window, c.name);
        if (!widget->isVisible()) continue; // an install button shows only while there is something to install
        const QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const auto seen = testing::drawnContrast(image, QRect(widget->mapTo(window.data(), QPoint(0, 0)), widget->size()));
        EXPECT_GE(seen.drawn, 4.5) << c.name << " on " << seen.background.name().toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 2); // the link and a button at least
    delete window;
}

TEST(SettingsWindow, TabsFromTitles) {
    EXPECT_EQ(settingsTabFromTitle("AI Agents"), SettingsTab::aiAgents);
    EXPECT_EQ(settingsTabFromTitle("CLI Tools"), SettingsTab::cliTools);
    for (const char* text : {"general", "GENERAL", "", "Settings", "AI agents"})
        EXPECT_FALSE(settingsTabFromTitle(text)) << text;
    for (SettingsTab tab : allSettingsTabs()) EXPECT_EQ(settingsTabFromTitle(title(tab)), tab);
}

// Each tab drawn offscreen: dark, with its own content painted, and saved when asked for.
TEST(SettingsWindow, EveryTabPaints) {
    SettingsFixture f;
    f.saveCommand("web");
    QPointer<SettingsWindow> window = openWindow(f);
    QSet<QByteArray> grabs;
    for (SettingsTab tab : allSettingsTabs()) {
        window->view()->setSelectedTab(tab);
        QApplication::processEvents();
        QImage image = window->grab().toImage();
        ASSERT_EQ(image.size() / image.devicePixelRatio(), QSize(480, 520));
        testing::saveScreenshot(image, "settings-" + title(tab).toLower().replace(' ', '-'));
        // Mostly the dark window background, and some light text on it.
        const int total = image.width() * image.height();
        EXPECT_GT(testing::pixelsNear(image, design::Color::windowBackground(), 20), total / 4) << title(tab).toStdString();
        EXPECT_GT(testing::pixelsNear(image, design::Color::primaryText(), 40), 50) << title(tab).toStdString();
        grabs.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes())));
    }
    EXPECT_EQ(grabs.size(), 5);
    delete window;
}

// The installed states: the green badges, the PATH advice on the terminal background, and the custom
// terminal's rows.
TEST(SettingsWindow, InstalledStatesPaint) {
    SettingsFixture f;
    fs::path foot = testing::writeExecutable(f.env.root() / "apps/foot", "exit 0\n");
    f.store->setCustomTerminal(CustomTerminal{"foot", "", foot.string(), "--working-dir {dir}", ""});
    f.cli->install();
    f.skill->install();
    QPointer<SettingsWindow> window = openWindow(f);
    auto* general = window->findChild<QScrollArea*>("generalForm");
    general->verticalScrollBar()->setValue(general->verticalScrollBar()->maximum());
    QApplication::processEvents();
    testing::saveScreenshot(window->grab().toImage(), "settings-general-bottom");
    window->view()->setSelectedTab(SettingsTab::cliTools);
    QApplication::processEvents();
    QImage cli = window->grab().toImage();
    testing::saveScreenshot(cli, "settings-cli-tools-installed");
    EXPECT_GT(testing::pixelsNear(cli, design::Color::accentGreen(), 30), 20);
    EXPECT_GT(testing::pixelsNear(cli, design::Color::terminalBackground(), 2), 2000);
    window->view()->setSelectedTab(SettingsTab::aiAgents);
    QApplication::processEvents();
    QImage skill = window->grab().toImage();
    testing::saveScreenshot(skill, "settings-ai-agents-installed");
    EXPECT_GT(testing::pixelsNear(skill, design::Color::accentGreen(), 30), 20);
    delete window;
}

} // namespace
} // namespace runyard
