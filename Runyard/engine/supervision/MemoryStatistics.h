#pragma once
// Resident memory of process trees. One snapshot scans /proc once; every tree measured against it
// reads only the memory of its own processes, so a pass over many entries costs one scan.
#include <sys/types.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "shared/platform/ProcessInfo.h"

namespace runyard {

class ProcessTreeSnapshot {
  public:
    // One scan of the process table.
    static ProcessTreeSnapshot capture();
    explicit ProcessTreeSnapshot(const std::vector<platform::ProcessTableEntry>& table);

    // The root followed by all its descendants, breadth first; the root is always part of it, even
    // when it no longer exists.
    std::vector<pid_t> tree(pid_t root) const;
    // The sum of the resident sizes of the root's tree; processes whose size cannot be read (gone
    // meanwhile) add nothing, so 0 means nothing could be measured.
    uint64_t residentBytes(pid_t root) const;

  private:
    std::unordered_map<pid_t, std::vector<pid_t>> children_;
};

} // namespace runyard
