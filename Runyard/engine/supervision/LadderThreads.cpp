#include "Runyard/engine/supervision/LadderThreads.h"

#include <QThreadPool>

namespace runyard {

namespace {

// A pool that always has a free thread: it grows with the number of ladders running at once and lets
// idle threads go after a while. Never destroyed, so quitting never waits for a ladder.
QThreadPool& ladderPool() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool();
        created->setMaxThreadCount(4096);
        created->setExpiryTimeout(30000);
        return created;
    }();
    return *pool;
}

} // namespace

void runOnLadderThread(std::function<void()> work) {
    ladderPool().start(std::move(work));
}

} // namespace runyard
