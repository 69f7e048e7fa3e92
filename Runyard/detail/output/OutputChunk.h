#pragma once
// An immutable block of raw output lines: their UTF-8 bytes as the engine stored them (escape
// sequences kept), each line's displayed length and its error flag. Chunks are shared between the
// cached text of an entry and the snapshots the search worker reads, so they never change once made.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <vector>

#include "Runyard/engine/supervision/OutputLine.h"

namespace runyard {

struct OutputChunkLine {
    uint32_t offset = 0;        // into OutputChunk::bytes
    uint32_t size = 0;          // bytes
    uint32_t displayLength = 0; // UTF-16 code units once escapes are interpreted
    bool isError = false;
    bool hasEscape = false;
};

class OutputChunk {
  public:
    // A chunk stops taking lines at this many lines or bytes. Chunks stay below the allocator's
    // threshold for mapping pages of their own, so making them under a flood reuses freed memory
    // instead of faulting in fresh pages.
    static constexpr size_t maxLines = 512;
    static constexpr qsizetype maxBytes = 48 * 1024;

    const std::vector<OutputChunkLine>& lines() const { return lines_; }
    size_t lineCount() const { return lines_.size(); }
    bool isFull() const { return lines_.size() >= maxLines || bytes_.size() >= maxBytes; }
    qsizetype byteSize() const { return bytes_.size(); }

    // The raw text of a line (with its escapes), and its displayed text.
    QString rawText(size_t index) const;
    QString displayText(size_t index) const;
    // Appends the displayed text of a line to `out`.
    void appendDisplayText(size_t index, QString& out) const;

    // A builder: the lines of `base` (may be null) followed by new ones.
    class Builder {
      public:
        explicit Builder(const OutputChunk* base = nullptr);
        void append(const OutputLine& line);
        bool isFull() const { return chunk_->isFull(); }
        size_t lineCount() const { return chunk_->lines_.size(); }
        std::shared_ptr<const OutputChunk> finish();

      private:
        std::shared_ptr<OutputChunk> chunk_;
    };

  private:
    QByteArray bytes_;
    std::vector<OutputChunkLine> lines_;
};

using OutputChunkPtr = std::shared_ptr<const OutputChunk>;

// UTF-16 length of valid UTF-8 (the engine has already replaced ill-formed sequences).
uint32_t utf16Length(const char* data, size_t size);

} // namespace runyard
