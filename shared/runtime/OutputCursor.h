#pragma once
// Where a reader that follows a run's stored lines has got to. The writer stores lines in ascending seq
// and a reader asks for those after the last one it read, so it meets each line once and in order. One
// row is rewritten in place: while a loss goes on, its drop notice (the last row stored) is replaced by
// one with the newer total at the same seq. So when the last line read is a "sys" line, the next read
// starts at it, and the reader gets it again only when its text has changed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/runtime/OutputStore.h"

namespace runyard {

struct OutputCursor {
    std::optional<int64_t> seq; // the last line read; none before the first
    bool atSysLine = false;     // that line is a "sys" line, whose text follows
    std::string sysText;

    // A cursor just past `line`.
    static OutputCursor after(const OutputLineRecord& line);
    static OutputCursor after(const OutputLineView& line);

    // The lines stored since, ascending: all of them, or the newest `tail` (and a rewritten line at the
    // cursor before them). Throws what the store throws.
    std::vector<OutputLineRecord> newLines(OutputStore& store, const std::string& runId,
                                           std::optional<int64_t> tail = std::nullopt) const;
    // The same lines handed to `visit` as they are read (in one read of the store: `visit` must not use
    // it); returns the cursor past the last of them, or this one when there are none. A reader that
    // throws the lines away when the store fails keeps this cursor.
    OutputCursor visitNewLines(OutputStore& store, const std::string& runId, std::optional<int64_t> tail,
                               const std::function<void(const OutputLineView&)>& visit) const;
    // Moves past the last of `lines` (as newLines gave them); nothing when there are none.
    void advance(const std::vector<OutputLineRecord>& lines);

    bool operator==(const OutputCursor&) const = default;
};

} // namespace runyard
