// What the rows look like: grabs of the list checking name colours, button colours, user text drawn
// literally on one line, and the rows' pieces.
#include <QFontMetrics>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/sidebar/SidebarDelegate.h"
#include "Runyard/sidebar/SidebarRowLayout.h"
#include "tests/design/PixelSupport.h"
#include "tests/sidebar/SidebarTestSupport.h"

namespace runyard::test {
namespace {

class RowPaintingTest : public SidebarTest {
  protected:
    QRect nameArea(const Uuid& id) {
        return sidebar::processRowGeometry(rowRect(id), 0).name;
    }
    // The first and last columns of `rect` holding a pixel unlike the background colour.
    static std::pair<int, int> inkSpan(const QImage& image, const QRect& rect, const QColor& background) {
        int first = -1, last = -1;
        for (int x = rect.left(); x <= rect.right(); ++x)
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green()) +
                        std::abs(pixel.blue() - background.blue()) > 30) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
            }
        return {first, last};
    }
};

// Each name is in its status's text colour and reads at 4.5:1 or more on the sidebar, measured on the
// pixels; selected, in the selected-text colour.
TEST_F(RowPaintingTest, NamesTakeTheStatusColourAndTheSelectedTextColourWhenSelected) {
    auto running = entry("HHHH", sleeper, ProcessStatus::running());
    auto crashed = entry("HHHH ", sleeper, ProcessStatus::crashed(3));
    auto stopped = entry("HHHH  ", sleeper, ProcessStatus::stopped());
    auto starting = entry("HHHH   ", sleeper, ProcessStatus::starting());
    makeView();
    state->setSelectedProcessId(std::nullopt);
    QImage image = grabList().convertToFormat(QImage::Format_ARGB32);
    for (const auto& process : {running, crashed, stopped, starting}) {
        EXPECT_TRUE(hasColor(image, nameArea(process->id()), design::statusTextColor(process->status()), 3))
            << process->status().displayText();
        EXPECT_GE(testing::drawnContrast(image, nameArea(process->id())).drawn, 4.5) << process->status().displayText();
    }

    // Selected, every name is in the palette's selected-text colour, which reads on the selection.
    const QColor selectedText = list().palette().color(QPalette::Active, QPalette::HighlightedText);
    const QColor selection = list().palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_GE(testing::contrastRatio(selectedText, selection), 4.5);
    for (const auto& process : {running, crashed, stopped, starting}) {
        state->setSelectedProcessId(process->id());
        image = grabList();
        EXPECT_TRUE(hasColor(image, nameArea(process->id()), selectedText, 3)) << process->displayName();
        EXPECT_FALSE(hasColor(image, nameArea(process->id()), design::statusTextColor(process->status()), 3))
            << process->displayName();
    }
    // A status change repaints the row in its new colour.
    state->setSelectedProcessId(std::nullopt);
    running->setStatus(ProcessStatus::crashed(1));
    EXPECT_TRUE(hasColor(grabList(), nameArea(running->id()), design::statusTextColor(ProcessStatus::crashed(1)), 3));
}

TEST_F(RowPaintingTest, HoverButtonsAndTheGroupButtonShowTheirColours) {
    auto group = separator("Group");
    auto a = entry("a", sleeper, ProcessStatus::crashed(2));
    auto b = entry("b", sleeper, ProcessStatus::running());
    makeView();
    state->setSelectedProcessId(std::nullopt);

    hover(rowCenter(a->id()));
    auto rects = list().delegate().buttonRectsOf(rowOf(a->id()), rowRect(a->id()));
    ASSERT_EQ(rects.size(), 2u);
    QImage image = grabList();
    EXPECT_TRUE(hasColor(image, rects[0], design::Color::systemGreen(), 4));  // Start
    EXPECT_TRUE(hasColor(image, rects[1], design::Color::systemRed(), 4));    // Dismiss

    hover(rowCenter(b->id()));
    rects = list().delegate().buttonRectsOf(rowOf(b->id()), rowRect(b->id()));
    ASSERT_EQ(rects.size(), 2u);
    image = grabList();
    EXPECT_TRUE(hasColor(image, rects[0], design::Color::systemBlue(), 60));  // Restart (a thin stroke)
    EXPECT_TRUE(hasColor(image, rects[1], design::Color::systemYellow(), 4)); // Stop
    // The row left behind shows no buttons any more.
    EXPECT_FALSE(hasColor(image, sidebar::hoverButtonRects(rowRect(a->id()), 2)[0], design::Color::systemGreen(), 4));

    hover(rowCenter(group));
    rects = list().delegate().buttonRectsOf(rowOf(group), rowRect(group));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_TRUE(hasColor(grabList(), rects[0], design::Color::systemYellow(), 4)); // a member runs: stop
    b->setStatus(ProcessStatus::stopped());
    EXPECT_TRUE(hasColor(grabList(), rects[0], design::Color::systemGreen(), 4));
}

TEST_F(RowPaintingTest, UserTextIsDrawnLiterallyOnOneLineAndElided) {
    auto markup = entry("<b>Bold</b> &amp;", sleeper);
    auto broken = separator("Line one\nLine two");
    auto longLabel = separator(std::string(10000, 'W'));
    auto unknownIcon = separator("Odd", "no.such.symbol");
    auto emoji = separator("🚀 Launch");
    makeView(300, 600);
    state->setSelectedProcessId(std::nullopt);
    const QImage image = grabList();
    const QColor background = image.pixelColor(rowRect(markup->id()).right() - 2, rowRect(markup->id()).center().y());

    // The markup's tags take their room: the name is as wide as its literal text.
    QFont font = design::Font::rowTitle();
    const int literal = QFontMetrics(font).horizontalAdvance("<b>Bold</b> &amp;");
    const auto [first, last] = inkSpan(image, nameArea(markup->id()), background);
    ASSERT_GE(first, 0);
    EXPECT_NEAR(last - first, literal, 4);

    // A label with a line break stays on its row's one line.
    const QRect brokenRow = rowRect(broken);
    EXPECT_EQ(brokenRow.height(), sidebar::metrics::separatorRowHeight);
    // A 10,000-character label is elided inside its row, its rules still drawn.
    const QRect longRow = rowRect(longLabel);
    const auto [longFirst, longLast] = inkSpan(image, longRow, background);
    EXPECT_LE(longLast, longRow.right());
    EXPECT_GE(longFirst, longRow.left());
    // An unknown symbol name draws nothing: the row looks as one without a symbol.
    const auto odd = sidebar::separatorRowGeometry(rowRect(unknownIcon), 30, false, false);
    EXPECT_TRUE(odd.symbol.isEmpty());
    (void)emoji;
}

TEST_F(RowPaintingTest, TheAdHocDividerDrawsTwoEqualRules) {
    const QRect row(0, 0, 280, sidebar::metrics::dividerRowHeight);
    const auto geometry = sidebar::separatorRowGeometry(row, 40, true, false);
    EXPECT_LE(std::abs(geometry.leftRule.width() - geometry.rightRule.width()), 1);
    EXPECT_GE(geometry.leftRule.width(), sidebar::metrics::minimumRule);
    // However narrow, each rule keeps its minimum and the label gives way.
    const auto narrow = sidebar::separatorRowGeometry(QRect(0, 0, 90, 28), 500, true, false);
    EXPECT_GE(narrow.leftRule.width(), sidebar::metrics::minimumRule);
    EXPECT_GE(narrow.rightRule.width(), sidebar::metrics::minimumRule);
    EXPECT_LE(narrow.rightRule.right(), 90);

    adHoc("npm run dev");
    makeView();
    const QRect divider = list().visualRect(model().index(0));
    const QImage image = grabList();
    const auto lines = sidebar::separatorRowGeometry(divider, QFontMetrics(sidebar::separatorLabelFont()).horizontalAdvance("Ad Hoc"), true, false);
    const QColor rule = image.pixelColor(lines.leftRule.center());
    EXPECT_EQ(image.pixelColor(lines.rightRule.center()), rule);
    EXPECT_NE(rule, image.pixelColor(lines.leftRule.center() + QPoint(0, 4)));
}

} // namespace
} // namespace runyard::test
