/*
 * Totals resident memory over a process and its descendants. The children index is fixed at
 * construction but sizes are read at the time of the call, so children started after the snapshot
 * are not counted.
 */
#include "Runyard/engine/supervision/MemoryStatistics.h"

namespace runyard {

ProcessTreeSnapshot ProcessTreeSnapshot::capture() {
    return ProcessTreeSnapshot(platform::processTable());
}

ProcessTreeSnapshot::ProcessTreeSnapshot(const std::vector<platform::ProcessTableEntry>& table)
    : children_(platform::childrenIndex(table)) {}

std::vector<pid_t> ProcessTreeSnapshot::tree(pid_t root) const {
    return platform::processTree(root, children_);
}

uint64_t ProcessTreeSnapshot::residentBytes(pid_t root) const {
    uint64_t total = 0;
    for (pid_t pid : tree(root))
        if (auto bytes = platform::residentMemoryBytes(pid)) total += *bytes;
    return total;
}

} // namespace runyard
