#include "Runyard/design/ScreenFit.h"

#include <gtest/gtest.h>

namespace runyard::design {
namespace {

TEST(ScreenFit, AWindowKeepsItsSizeWhereTheScreenHasRoomAndShrinksOnlyAsFarAsItsMinimum) {
    struct Case {
        QSize wanted, area, expected;
    } cases[] = {
        {{500, 680}, {1600, 1000}, {500, 680}}, // room to spare
        {{500, 680}, {532, 712}, {500, 680}},   // exactly room with the margins
        {{500, 680}, {700, 500}, {500, 468}},   // too low: the height gives way
        {{480, 520}, {400, 300}, {368, 320}},   // too small on both sides: never below the minimum
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedSize(c.wanted, c.area, QSize(360, 320)), c.expected) << c.area.width() << "x" << c.area.height();
}

} // namespace
} // namespace runyard::design
