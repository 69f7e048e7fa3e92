#pragma once
// The output view's cached text of one entry, kept in the application state's OutputTextCache: the
// lines of the entry's ring buffer (as of the last synchronisation) in immutable shared chunks, the
// counters that synchronisation compares, and where the view stood when the entry was last shown.
//
// Lines are numbered from 0 (the oldest line held); the displayed text is every line's displayed text
// joined with "\n". Offsets are UTF-16 code units of that text. Removing lines from the front moves
// both origins; `trimmedLines` and `trimmedLength` count what was removed since the last full render,
// so a position kept as (index + trimmedLines) survives trimming.
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "Runyard/detail/text/OutputChunk.h"
#include "Runyard/engine/output/OutputTextCache.h"
#include "Runyard/engine/supervision/RingBuffer.h"

namespace runyard {

// A line's place: its chunk and its index in that chunk.
struct OutputLineRef {
    const OutputChunk* chunk = nullptr;
    size_t index = 0;
    const OutputChunkLine& record() const { return chunk->lines()[index]; }
};

// What the search worker reads: the chunks as they were, sharing them with the entry.
struct OutputTextSnapshot {
    struct Slice {
        OutputChunkPtr chunk;
        size_t begin = 0;
        size_t end = 0;
    };
    std::vector<Slice> slices;
    qint64 lineCount = 0;
    qint64 textLength = 0;
    // Builds the displayed text (lines joined with "\n"); gives up (empty) when `stop` turns true.
    QString displayedText(const std::atomic<bool>* stop = nullptr) const;
    // The same into `out`, which is emptied first but keeps its room (a pass that reuses it does not
    // touch fresh memory); false when `stop` turned true.
    bool displayedText(QString& out, const std::atomic<bool>* stop = nullptr) const;
};

class OutputTextEntry final : public CachedOutputText {
  public:
    // Scroll position kept while the entry is not shown: the top line as (index + trimmedLines) and
    // the pixels of it above the view. Absent: follow the end of the output.
    struct ScrollPosition {
        qint64 absoluteLine = 0;
        int pixelOffset = 0;
        bool operator==(const ScrollPosition&) const = default;
    };

    // Counters of the last synchronisation.
    int64_t appendCount = 0;
    int64_t generation = -1;
    QString fontDescription;
    std::optional<ScrollPosition> scrollPosition;

    qint64 lineCount() const { return lineCount_; }
    qint64 textLength() const { return lineCount_ == 0 ? 0 : characters_ + lineCount_ - 1; }
    qint64 trimmedLines() const { return trimmedLines_; }
    qint64 trimmedLength() const { return trimmedLength_; }
    // Raised at every full render, so that laid-out lines of an earlier text are never reused.
    qint64 renderEpoch() const { return renderEpoch_; }

    // Replaces everything by the buffer's lines.
    void replaceAll(const RingBuffer<OutputLine>& buffer);
    // Removes every line, as a whole replacement does (the counters of trimming start again).
    void clear();
    // Appends the buffer's lines [from, to) (to the end when `to` is negative).
    void append(const RingBuffer<OutputLine>& buffer, qint64 from, qint64 to = -1);
    // Removes the oldest `count` lines (at most all); returns the UTF-16 length removed (with line feeds).
    qint64 trimFront(qint64 count);

    OutputLineRef line(qint64 index) const;
    QString rawLine(qint64 index) const;
    QString displayLine(qint64 index) const;
    bool isErrorLine(qint64 index) const;
    // Offset of the line's first character in the displayed text; the line holding `offset` (a line
    // feed belongs to the line before it).
    qint64 lineStart(qint64 index) const;
    qint64 lineAt(qint64 offset) const;

    // Displayed text of lines [first, last] (joined with "\n"); the whole text when called with
    // (0, lineCount() - 1).
    QString displayedText(qint64 first, qint64 last) const;
    QString displayedText() const { return lineCount_ ? displayedText(0, lineCount_ - 1) : QString(); }
    OutputTextSnapshot snapshot() const;

    size_t chunkCount() const { return slots_.size(); }
    qsizetype heldBytes() const;

  private:
    struct Slot {
        OutputChunkPtr chunk;
        qint64 firstLine = 0;   // absolute line number of the chunk's first line
        qint64 firstOffset = 0; // absolute offset of the chunk's first line
    };
    void appendLines(const RingBuffer<OutputLine>& buffer, qint64 from, qint64 to);
    // Puts a new chunk after the last one and counts its lines.
    void addChunk(OutputChunkPtr chunk);
    size_t slotOfLine(qint64 absoluteLine) const;

    std::deque<Slot> slots_;
    qint64 lineCount_ = 0;
    qint64 characters_ = 0;    // displayed characters of the held lines, without line feeds
    qint64 trimmedLines_ = 0;  // absolute number of the first held line
    qint64 trimmedLength_ = 0; // absolute offset of the first held line
    qint64 renderEpoch_ = 0;
};

} // namespace runyard
