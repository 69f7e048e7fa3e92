// What the user sees of the app's own controls, checked on grabbed pixels: texts that read, toggles
// that show their state, the keyboard focus ring, symbols and emoji that draw, and the application icon.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusFrame>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStyleOption>
#include <QTest>
#include <functional>
#include <memory>

#include "Runyard/design/AppIcon.h"
#include "Runyard/design/Colors.h"
#include "Runyard/design/FocusRing.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/OutputFont.h"
#include "Runyard/design/widgets/Buttons.h"
#include "Runyard/design/widgets/HighlightedText.h"
#include "Runyard/design/widgets/StatusBadge.h"
#include "tests/design/PixelSupport.h"

namespace runyard::design {
namespace {

using testing::contains;
using testing::highestContrast;

// Every text the design system draws in a colour of its own reads at 4.5:1 or more against what it is
// drawn on, on both surfaces of the app, measured on the pixels: the strongest pixel of the text
// against the colour most of the control's pixels have.
TEST(LookAndFeel, TextsInTheAccentAndStatusColoursRead) {
    struct Role {
        const char* name;
        std::function<QWidget*()> make;
    };
    auto badge = [](const ProcessStatus& status) { return [status] { return static_cast<QWidget*>(new StatusBadge(status)); }; };
    const Role roles[] = {
        {"a primary button's label", [] { return new PrimaryButton(QStringLiteral("Start")); }},
        {"a danger button's label", [] { return new DangerButton(QStringLiteral("Force Stop")); }},
        {"a search toggle that is on",
         [] {
             auto* toggle = new SearchToggleButton(QStringLiteral("Aa"));
             toggle->setCheckable(true);
             toggle->setChecked(true);
             return toggle;
         }},
        {"matched letters", [] { return new HighlightedText(QStringLiteral("Django Server"), QStringLiteral("Django Server")); }},
        {"a link",
         [] {
             auto* link = new QLabel(QStringLiteral("https://localhost:5173/"));
             link->setForegroundRole(QPalette::Link);
             return link;
         }},
        {"Crashed (exit 3)", badge(ProcessStatus::crashed(3))},
        {"Stopped", badge(ProcessStatus::stopped())},
        {"Running", badge(ProcessStatus::running())},
        {"Starting...", badge(ProcessStatus::starting())},
        {"Restarting", badge(ProcessStatus::restarting(2))},
    };
    for (const QColor& surface : {Color::windowBackground(), Color::controlBackground()})
        for (const Role& role : roles) {
            std::unique_ptr<QWidget> widget(role.make());
            const QImage image = testing::grabOver(*widget, surface);
            const auto seen = testing::drawnContrast(image, image.rect());
            EXPECT_GE(seen.drawn, 4.5) << role.name << " on " << surface.name().toStdString() << " (drawn on "
                                       << seen.background.name().toStdString() << ")";
        }
}

TEST(LookAndFeel, ToggleShowsAVisibleBoxWhenOffAndAnAccentFillWhenOn) {
    for (const QColor& background : {Color::windowBackground(), Color::controlBackground()}) {
        QCheckBox box(QStringLiteral("Save output to disk"));
        const QImage off = testing::grabOver(box, background);
        QStyleOptionButton option;
        option.initFrom(&box);
        const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
        ASSERT_FALSE(indicator.isEmpty());
        EXPECT_GE(highestContrast(off, indicator, background), 3.0) << background.name().toStdString();

        box.setChecked(true);
        const QImage on = testing::grabOver(box, background);
        EXPECT_TRUE(contains(on, Color::accentBlue(), 3));
        EXPECT_TRUE(contains(on, Qt::white, 3)); // the check mark
    }
}

TEST(LookAndFeel, MenuDividersShow) {
    QMenu menu;
    menu.addAction(QStringLiteral("Start"));
    QAction* divider = menu.addSeparator();
    menu.addAction(QStringLiteral("Stop"));
    menu.adjustSize();
    const QImage image = menu.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor background = image.pixelColor(2, menu.actionGeometry(divider).center().y() - 3);
    const QRect line = menu.actionGeometry(divider);
    double strongest = 1;
    for (int y = line.top(); y <= line.bottom(); ++y)
        strongest = std::max(strongest, testing::contrastRatio(image.pixelColor(line.center().x(), y), background));
    EXPECT_GE(strongest, 2.0);
}

class FocusRingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(20);
        row->addWidget(first);
        row->addWidget(second);
        row->addWidget(field);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Whether accent-blue pixels lie in the band just outside `widget`.
    bool ringed(QWidget* widget) {
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect inner = widget->geometry();
        const QRect outer = inner.adjusted(-4, -4, 4, 4);
        for (int y = outer.top(); y <= outer.bottom(); ++y)
            for (int x = outer.left(); x <= outer.right(); ++x)
                if (!inner.contains(x, y) && testing::near(image.pixelColor(x, y), Color::accentBlue(), 12))
                    return true;
        return false;
    }

    QWidget window;
    SecondaryButton* first = new SecondaryButton(QStringLiteral("Cancel"));
    SecondaryButton* second = new SecondaryButton(QStringLiteral("Browse…"));
    QLineEdit* field = new QLineEdit;
};

TEST_F(FocusRingTest, KeyboardFocusDrawsAnAccentRingThatFollowsTheFocus) {
    ASSERT_NE(qApp->findChild<FocusRing*>(), nullptr);
    first->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringed(first));
    EXPECT_FALSE(ringed(second));
    second->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringed(second));
    EXPECT_FALSE(ringed(first));
}

TEST_F(FocusRingTest, AClickedButtonHasNoRingButAClickedTextFieldHas) {
    second->setFocus(Qt::TabFocusReason);
    first->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(ringed(first));
    EXPECT_FALSE(ringed(second));
    field->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(ringed(field));
    EXPECT_FALSE(FocusRing::showsRing(&window, Qt::TabFocusReason)); // a window is never ringed
}

// A closing overlay (the palette) hands the focus on as Tab would: the list that gets it shows no
// ring, as no key was pressed; Tab into the list still rings it.
TEST_F(FocusRingTest, FocusPassedOnByAHiddenControlDrawsNoRing) {
    auto* overlay = new QWidget;
    auto* search = new QLineEdit(overlay);
    auto* list = new QListView;
    window.layout()->addWidget(overlay);
    window.layout()->addWidget(list);
    QCoreApplication::processEvents();

    search->setFocus(Qt::OtherFocusReason);
    overlay->hide();
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_FALSE(ringed(list));

    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(field, Qt::Key_Tab); // past the hidden overlay to the list
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_TRUE(ringed(list));
}

// The text drawn white on black in `font`.
QImage drawn(const QFont& font, const QString& text) {
    QImage image(48, 40, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    return image;
}

TEST(LookAndFeel, SymbolsAndEmojiDrawInTheUiAndOutputFontsRatherThanAsMissingGlyphBoxes) {
    // Qt's font fallback (through fontconfig) finds the colour emoji font for whatever the interface and
    // output families lack; it is not named in the fonts themselves, which would take digits and spaces
    // from it too.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        << "no colour emoji font: scripts/setup installs fonts-noto-color-emoji";
    const QString missing = QString::fromUcs4(U"\U0010FFFD"); // private use: no font has it
    const struct {
        const char* name;
        QFont font;
    } fonts[] = {{"body", Font::body()}, {"row title", Font::rowTitle()}, {"output", outputFont(QString(), 13)}};
    for (const auto& [name, font] : fonts) {
        const QImage box = drawn(font, missing);
        for (const char32_t symbol : {U'\u23F9', U'\U0001F504', U'\U0001F4CB', U'\u23F1', U'\U0001F680'}) {
            const QImage glyph = drawn(font, QString::fromUcs4(&symbol, 1));
            EXPECT_NE(glyph, box) << name << " U+" << std::hex << uint32_t(symbol);
            EXPECT_GT(testing::countOpaque(glyph), 0);
        }
        // Digits and spaces (which the emoji font has too) stay in the font's own family.
        QFont plain(QFontInfo(font).family());
        plain.setPixelSize(font.pixelSize());
        plain.setWeight(font.weight());
        EXPECT_EQ(drawn(font, QStringLiteral("1 0")), drawn(plain, QStringLiteral("1 0"))) << name;
        EXPECT_FALSE(QFontInfo(font).family().contains(QStringLiteral("Emoji"))) << name;
    }
}

TEST(LookAndFeel, TheApplicationIconDrawsItsPromptAtSixteenAndAt256Pixels) {
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int side : {16, 256}) {
        const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.width(), side);
        if (const QString dir = qEnvironmentVariable("RUNYARD_GRAB_DIR"); !dir.isEmpty())
            image.save(dir + QStringLiteral("/app-icon-%1.png").arg(side));
        EXPECT_TRUE(contains(image, Color::terminalBackground(), 3)) << side;
        EXPECT_TRUE(contains(image, Color::accentBlue(), 24)) << side; // the prompt
        EXPECT_TRUE(contains(image, Color::accentGreen(), 24)) << side; // the cursor
    }
}

// A divider's handle draws one thin rule and no grip, so nothing of it lands on the text beside it.
TEST(LookAndFeel, ASplitterHandleIsOneRuleWithoutAGrip) {
    QWidget host;
    host.setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    layout->addWidget(splitter);
    host.resize(400, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSplitterHandle* handle = splitter->handle(1);
    const QImage image = handle->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull());
    const QColor background = host.palette().color(QPalette::Window);
    int ruled = 0;
    for (int x = 0; x < image.width(); ++x) {
        bool rule = true;
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            EXPECT_TRUE(testing::near(pixel, background, 3) || testing::near(pixel, Color::separator(), 3))
                << x << "," << y << " " << pixel.name().toStdString();
            rule = rule && testing::near(pixel, Color::separator(), 3);
        }
        ruled += rule;
    }
    EXPECT_EQ(ruled, 1); // one column, top to bottom
}

} // namespace
} // namespace runyard::design
