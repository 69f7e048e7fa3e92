// Telling a held key's release-press pairs from new presses by the events' times.
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "Runyard/design/input/HeldKeys.h"

namespace runyard::design {
namespace {

TEST(HeldKeys, APressRightAfterAReleaseContinuesTheKeyAndOneStampedBeforeItIsNew) {
    HeldKeys& keys = HeldKeys::shared();
    // A key of its own: the instance lives for the whole process.
    const int key = Qt::Key_F33;
    auto pressRepeats = [&](quint64 time) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        press.setTimestamp(time);
        return keys.isRepeat(press);
    };
    auto release = [&](quint64 time) {
        QKeyEvent made(QEvent::KeyRelease, key, Qt::NoModifier);
        made.setTimestamp(time);
        keys.observe(made);
    };
    struct Case {
        const char* name;
        quint64 releasedAt;
        quint64 pressedAt;
        bool repeat;
    } cases[] = {
        {"within the pair window", 5000, 5010, true},
        {"after a pause", 6000, 6100, false},
        {"stamped before the release (the times began again)", 9000, 1000, false},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(pressRepeats(c.releasedAt - 500)) << c.name; // a new press, long after the last release
        release(c.releasedAt);
        EXPECT_EQ(pressRepeats(c.pressedAt), c.repeat) << c.name;
        release(c.pressedAt + 100);
    }
}

} // namespace
} // namespace runyard::design
