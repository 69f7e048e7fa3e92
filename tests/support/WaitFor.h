#pragma once
// Waiting in Qt tests for something that happens on the event loop, with a generous deadline.
#include <QTest>

namespace runyard::test {

// Runs the event loop until `condition` holds or `timeoutMs` passed; true when it holds.
template <class F> bool waitFor(F condition, int timeoutMs = 30000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace runyard::test
