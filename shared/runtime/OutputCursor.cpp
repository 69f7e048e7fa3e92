#include "shared/runtime/OutputCursor.h"

namespace runyard {

OutputCursor OutputCursor::after(const OutputLineRecord& line) {
    OutputCursor cursor;
    cursor.seq = line.seq;
    cursor.atSysLine = line.stream == "sys";
    if (cursor.atSysLine) cursor.sysText = line.text;
    return cursor;
}

std::vector<OutputLineRecord> OutputCursor::newLines(OutputStore& store, const std::string& runId,
                                                     std::optional<int64_t> tail) const {
    if (!seq || !atSysLine) return store.lines(runId, seq, std::nullopt, tail);
    // One row more, from the line at the cursor: it goes again only when it was rewritten.
    auto lines = store.lines(runId, *seq - 1, std::nullopt, tail ? std::optional(*tail + 1) : std::nullopt);
    if (lines.empty()) return lines;
    const OutputLineRecord& first = lines.front();
    if (first.seq == *seq) {
        if (first.stream == "sys" && first.text == sysText) lines.erase(lines.begin());
    } else if (tail && static_cast<int64_t>(lines.size()) > *tail) {
        lines.erase(lines.begin());
    }
    return lines;
}

void OutputCursor::advance(const std::vector<OutputLineRecord>& lines) {
    if (!lines.empty()) *this = after(lines.back());
}

} // namespace runyard
