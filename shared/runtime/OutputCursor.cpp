/*
 * Reads a run's lines from a remembered position on and works out the position after them.
 * newLines() collects what visitNewLines() hands out. Both are const and leave this cursor where
 * it is, so the caller moves on by keeping the returned cursor or by calling advance().
 */
#include "shared/runtime/OutputCursor.h"

namespace runyard {

OutputCursor OutputCursor::after(const OutputLineRecord& line) {
    return after(OutputLineView::of(line));
}

OutputCursor OutputCursor::after(const OutputLineView& line) {
    OutputCursor cursor;
    cursor.seq = line.seq;
    cursor.atSysLine = line.stream == "sys";
    if (cursor.atSysLine) cursor.sysText = line.text;
    return cursor;
}

std::vector<OutputLineRecord> OutputCursor::newLines(OutputStore& store, const std::string& runId,
                                                     std::optional<int64_t> tail) const {
    std::vector<OutputLineRecord> lines;
    visitNewLines(store, runId, tail, [&](const OutputLineView& line) { lines.push_back(line.record()); });
    return lines;
}

OutputCursor OutputCursor::visitNewLines(OutputStore& store, const std::string& runId, std::optional<int64_t> tail,
                                         const std::function<void(const OutputLineView&)>& visit) const {
    OutputCursor next = *this;
    const auto pass = [&](const OutputLineView& line) {
        visit(line);
        next = after(line);
    };
    if (!seq || !atSysLine) {
        store.visitLines(runId, seq, std::nullopt, tail, pass);
        return next;
    }
    // One row more, from the line at the cursor: it goes again only when it was rewritten.
    const auto unchanged = [&](const OutputLineView& line) {
        return line.seq == *seq && line.stream == "sys" && line.text == sysText;
    };
    if (!tail) {
        bool first = true;
        // The store returns rows above the given seq, so one less takes in the cursor's own row.
        store.visitLines(runId, *seq - 1, std::nullopt, std::nullopt, [&](const OutputLineView& line) {
            if (!(first && unchanged(line))) pass(line);
            first = false;
        });
        return next;
    }
    // Read to the newest lines only: when the line at the cursor is gone, the row more is one too many.
    const auto lines = store.lines(runId, *seq - 1, std::nullopt, *tail + 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        const OutputLineView line = OutputLineView::of(lines[i]);
        // With tail 2 and the cursor at 10, up to three rows are read. From 10, 11, 12 an
        // unchanged 10 is skipped, while a rewritten one goes along as a third line. From 12, 13,
        // 14 the 12 is dropped to keep to the tail, but 11 and 12 alone both go.
        if (i == 0 && (line.seq == *seq ? unchanged(line) : static_cast<int64_t>(lines.size()) > *tail)) continue;
        pass(line);
    }
    return next;
}

void OutputCursor::advance(const std::vector<OutputLineRecord>& lines) {
    if (!lines.empty()) *this = after(lines.back());
}

} // namespace runyard
