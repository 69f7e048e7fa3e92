#pragma once
// Waiting in Qt tests for something that happens on the event loop, with a generous deadline.
#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QTimer>

namespace runyard::test {

// Runs the event loop until `condition` holds or `timeoutMs` passed; true when it holds.
template <class F> bool waitFor(F condition, int timeoutMs = 30000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// Runs the event loop until every timer of at most `delayMs` started before this call has fired, and
// what those posted has run: the way to check that a deferred step did nothing, however slow the
// machine. A precise timer started now with a longer interval fires after them all (a coarse timer may
// fire up to 5 % late); true unless `timeoutMs` passed first.
inline bool waitPastDeferredSteps(int delayMs, int timeoutMs = 30000) {
    bool passed = false;
    QObject context;
    QTimer::singleShot(delayMs + delayMs / 10 + 20, Qt::PreciseTimer, &context, [&passed] { passed = true; });
    const bool inTime = QTest::qWaitFor([&passed] { return passed; }, timeoutMs);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return inTime;
}

} // namespace runyard::test
