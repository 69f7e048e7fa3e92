// RoundedPanel: a filled rounded rectangle, outlined inside its edge when it has an outline colour.
#include <gtest/gtest.h>

#include "PixelSupport.h"
#include "Runyard/design/widgets/RoundedPanel.h"

using namespace runyard::design;
using namespace runyard::testing;

TEST(RoundedPanel, FillsARoundedRectangleAndOutlinesItInsideItsEdge) {
    const QColor background(0, 0, 0), fill(40, 90, 200), outline(250, 250, 250);
    for (const bool outlined : {false, true}) {
        RoundedPanel panel(8, fill, outlined ? std::optional<QColor>(outline) : std::nullopt);
        panel.setFixedSize(60, 40);
        const QImage image = grabOver(panel, background);
        ASSERT_EQ(image.size(), QSize(60, 40));
        EXPECT_TRUE(near(image.pixelColor(30, 20), fill)) << outlined;
        EXPECT_TRUE(near(image.pixelColor(0, 0), background)) << "the corner is rounded off, outlined: " << outlined;
        // The middle of each edge: the outline when there is one (whole, not cut by the edge), else the fill.
        for (const QPoint edge : {QPoint(30, 0), QPoint(30, 39), QPoint(0, 20), QPoint(59, 20)})
            EXPECT_TRUE(near(image.pixelColor(edge), outlined ? outline : fill, 40))
                << outlined << " at " << edge.x() << "," << edge.y();
    }
}
