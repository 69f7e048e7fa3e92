// StatusIndicator and StatusBadge: colours, texts, accessible names, and their paint functions.
#include <gtest/gtest.h>

#include "PixelSupport.h"
#include "Runyard/design/Colors.h"
#include "Runyard/design/widgets/StatusBadge.h"
#include "Runyard/design/widgets/StatusIndicator.h"
#include "Runyard/design/widgets/StyledButton.h"

using namespace runyard;
using namespace runyard::design;
using namespace runyard::testing;

namespace {

// Renders status dots and badges off screen and compares pixels, size hints and accessible names
// with what the given status calls for. Widgets are drawn by grabOver onto an opaque background,
// while the static paint functions draw through paintInto onto an image whose untouched pixels
// must keep alpha 0. The statuses listed here feed the dot test; the badge tests pick single
// statuses whose text and width they know.
const ProcessStatus allStatuses[] = {ProcessStatus::crashed(3), ProcessStatus::restarting(5), ProcessStatus::stopped(),
                                     ProcessStatus::running(), ProcessStatus::starting(),
                                     ProcessStatus::runningPreCommand()};

} // namespace

TEST(StatusIndicator, AnEightPixelDotInTheStatusColour) {
    const QColor background(20, 20, 20);
    for (const auto& status : allStatuses) {
        SCOPED_TRACE(status.displayText());
        StatusIndicator dot(status);
        EXPECT_EQ(dot.sizeHint(), QSize(8, 8));
        EXPECT_EQ(dot.accessibleName(), QString::fromStdString("Status: " + status.displayText()));
        const QImage image = grabOver(dot, background);
        EXPECT_TRUE(near(image.pixelColor(4, 4), statusColor(status), 1));
        // The corner pixel lies wholly outside a circle of radius 4 about (4, 4): even its nearest
        // point, (1, 1), is about 4.24 away.
        EXPECT_TRUE(near(image.pixelColor(0, 0), background, 30)) << "round, not square";
    }
    StatusIndicator dot(ProcessStatus::running());
    // A status set later must renew both the accessible name and the colour, not only what the
    // constructor set up.
    dot.setStatus(ProcessStatus::crashed(1));
    EXPECT_EQ(dot.accessibleName(), QStringLiteral("Status: Crashed (exit 1)"));
    EXPECT_TRUE(near(grabOver(dot, background).pixelColor(4, 4), QColor(255, 59, 48), 1));
}

TEST(StatusIndicator, PaintFunctionCentresTheDot) {
    const QImage image = paintInto(20, [](QPainter& p) {
        StatusIndicator::paint(&p, QRectF(0, 0, 20, 20), ProcessStatus::running());
    });
    EXPECT_TRUE(near(image.pixelColor(10, 10), QColor(52, 199, 89), 1));
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
    // A dot 8 across centred in this rectangle spans 6 to 14, so y = 3 lies above it; a dot
    // stretched to fill the rectangle would cover this point.
    EXPECT_EQ(image.pixelColor(10, 3).alpha(), 0);
}

TEST(StatusBadge, CrashedShowsItsExitCodeInItsTextColourOverItsColourAt20Percent) {
    const QColor background(40, 40, 42);
    StatusBadge badge(ProcessStatus::crashed(3));
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("Status: Crashed (exit 3)"));
    const QImage image = grabOver(badge, background);
    // At 20 percent over the background the red part of the tint is 0.2 × 255 + 0.8 × 40 = 83.
    const QColor crashed(255, 59, 48);
    // Inside the padding, away from the rounded corners: the tinted background.
    EXPECT_TRUE(near(image.pixelColor(4, image.height() / 2), blend(crashed, 0.2, background), 2));
    // The text is drawn in the lighter red of texts, which reads on the tint.
    EXPECT_TRUE(contains(image, statusTextColor(ProcessStatus::crashed(3)), 12));
    // The width follows the text, padded 8 on each side.
    const QFontMetrics metrics(StatusBadge::font());
    EXPECT_EQ(badge.sizeHint().width(), textWidth(QStringLiteral("Crashed (exit 3)"), StatusBadge::font()) + 16);
    EXPECT_EQ(badge.sizeHint().height(), metrics.height() + 4);

    badge.setStatus(ProcessStatus::running());
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("Status: Running"));
    EXPECT_LT(badge.sizeHint().width(), StatusBadge::sizeFor(ProcessStatus::crashed(3)).width());
}

TEST(StatusBadge, PaintFunctionDrawsAtTheGivenPoint) {
    const QSize size = StatusBadge::sizeFor(ProcessStatus::restarting(12));
    QRect drawn;
    // The image is 10 larger than the badge each way, so a badge drawn at (10, 10) ends exactly at
    // its right and bottom edges.
    const QImage image = paintInto(size.width() + 10, [&](QPainter& p) {
        drawn = StatusBadge::paint(&p, QPoint(10, 10), ProcessStatus::restarting(12));
    }, size.height() + 10);
    EXPECT_EQ(drawn, QRect(QPoint(10, 10), size));
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
    // x = 14 is 4 inside the badge's left edge, within the padding, so this sees the tint and not
    // a letter.
    EXPECT_GT(image.pixelColor(14, 10 + size.height() / 2).alpha(), 0);
    EXPECT_TRUE(contains(image, QColor(255, 204, 0), 12));
}
