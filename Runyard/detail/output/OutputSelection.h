#pragma once
// The selection of the output view: an anchor and a caret, each a line (counted as index plus the
// lines trimmed before it, so trimming does not move it) and a column of that line's displayed text.
#include <QtGlobal>
#include <algorithm>
#include <optional>
#include <utility>

namespace runyard {

struct OutputTextPosition {
    qint64 line = 0; // absolute: index + trimmed lines
    int column = 0;
    auto operator<=>(const OutputTextPosition&) const = default;
};

class OutputSelection {
  public:
    bool isEmpty() const { return !anchor_ || *anchor_ == caret_; }
    void clear() { anchor_.reset(); }
    void start(OutputTextPosition position) { anchor_ = caret_ = position; }
    void extend(OutputTextPosition position) {
        if (!anchor_) anchor_ = caret_;
        caret_ = position;
    }
    void set(OutputTextPosition from, OutputTextPosition to) {
        anchor_ = from;
        caret_ = to;
    }
    // Start and end in text order; only meaningful when not empty.
    std::pair<OutputTextPosition, OutputTextPosition> ordered() const {
        const OutputTextPosition a = anchor_.value_or(caret_);
        return a <= caret_ ? std::pair{a, caret_} : std::pair{caret_, a};
    }
    // Drops what lies before `firstLine` (lines trimmed from the front); empty when all of it went.
    void trimBefore(qint64 firstLine) {
        if (!anchor_) return;
        auto clampPosition = [&](OutputTextPosition& p) {
            if (p.line < firstLine) p = {firstLine, 0};
        };
        clampPosition(*anchor_);
        clampPosition(caret_);
    }

  private:
    std::optional<OutputTextPosition> anchor_;
    OutputTextPosition caret_;
};

} // namespace runyard
