#include "Runyard/engine/supervision/MemoryStatisticsLoop.h"

#include <optional>

#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/supervision/MemoryStatistics.h"
#include "Runyard/engine/supervision/ProcessManagerHost.h"
#include "shared/platform/ProcessInfo.h"

namespace runyard {

namespace {
constexpr int periodMilliseconds = 2000;
} // namespace

MemoryStatisticsLoop::MemoryStatisticsLoop(ProcessManagerHost* host, QObject* parent)
    : QObject(parent), host_(host) {
    timer_.setSingleShot(true);
    timer_.setInterval(periodMilliseconds);
    // Each pass comes 2 s after the previous one ended.
    connect(&timer_, &QTimer::timeout, this, [this] {
        updateMemoryStats();
        timer_.start();
    });
}

bool MemoryStatisticsLoop::start() {
    if (started_) return false;
    started_ = true;
    timer_.start();
    return true;
}

void MemoryStatisticsLoop::updateMemoryStats() {
    if (!host_) return;
    // One scan of the process table serves every entry of the pass.
    std::optional<ProcessTreeSnapshot> table;
    for (const auto& entry : host_->runningProcesses()) {
        if (!entry->status().isActive()) continue;
        pid_t root = 0;
        if (entry->externalInstanceId()) {
            // A tool run is measured from its command, not from the tool's supervisor; a reused pid is not
            // it.
            root = entry->externalLeafPid;
            if (root <= 0) continue;
            if (entry->externalStartTvsec != 0 && !platform::isSameProcess(root, entry->externalStartTvsec))
                continue;
        } else {
            if (!entry->process || !entry->process->isRunning()) continue;
            root = entry->process->pid();
        }
        if (!table) table = ProcessTreeSnapshot::capture();
        const uint64_t bytes = table->residentBytes(root);
        if (bytes != 0) entry->setMemoryUsageBytes(bytes);
    }
}

} // namespace runyard
