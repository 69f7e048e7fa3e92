#include "Runyard/engine/supervision/HeapTrimmer.h"

#include <malloc.h>

#include <QThreadPool>

namespace runyard {

HeapTrimmer::HeapTrimmer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(quietTime);
    connect(&timer_, &QTimer::timeout, this, [this] { trim(); });
}

void HeapTrimmer::released(size_t bytes) {
    pendingBytes_ += bytes;
    if (pendingBytes_ >= worthwhileBytes) timer_.start(); // restarts the wait while a flood goes on
}

void HeapTrimmer::trim() {
    pendingBytes_ = 0;
    if (trimming_->exchange(true)) return; // the one in progress takes this memory too
    ++trims_;
    QThreadPool::globalInstance()->start([trimming = trimming_] {
        ::malloc_trim(0);
        trimming->store(false);
    });
}

} // namespace runyard
