// The platform the app starts on: X11 whenever DISPLAY allows, Qt's own choice when configured, and a
// plain refusal without any display.
#include <gtest/gtest.h>

#include "Runyard/app/DisplayPlatform.h"

namespace runyard::display {
namespace {

TEST(DisplayPlatformTest, X11WhereADisplayIsSetUnlessThePlatformIsChosen) {
    const struct {
        const char* qpa;
        const char* display;
        const char* wayland;
        Choice expected;
    } cases[] = {
        {"", ":0", "", Choice::x11},
        {"", ":0", "wayland-0", Choice::x11}, // a Wayland session with XWayland
        {"", "", "wayland-0", Choice::asConfigured},
        {"wayland", ":0", "wayland-0", Choice::asConfigured},
        {"offscreen", "", "", Choice::asConfigured},
        {"", "", "", Choice::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose(c.qpa, c.display, c.wayland), c.expected) << c.qpa << "|" << c.display << "|" << c.wayland;
}

} // namespace
} // namespace runyard::display
