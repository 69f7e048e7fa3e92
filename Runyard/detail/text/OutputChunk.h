#pragma once
// An immutable block of raw output lines: their UTF-8 bytes as the engine stored them (escape
// sequences kept), each line's displayed length and its error flag. A short line is copied into the
// chunk's own bytes, followed by a line feed; a long one stays in the block the ring buffer holds it
// in, shared, so the view's text never holds a second copy of the buffer's long lines.
// Chunks are shared between the cached text of an entry and the snapshots the search worker reads, so
// their lines never change once made.
//
// For searching, a chunk also keeps the displayed text of its lines that are not plain ASCII (lines
// with escapes, lines with other characters), built once on first use, normally by the search worker.
// Plain ASCII lines need no copy: their bytes, line feeds included, already are their displayed text.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Runyard/engine/supervision/OutputLine.h"

namespace runyard {

struct OutputChunkLine {
    uint32_t offset = 0;        // into OutputChunk::bytes, or the index of a shared line's block
    uint32_t size = 0;          // bytes
    uint32_t displayLength = 0; // UTF-16 code units once escapes are interpreted
    bool isError = false;
    bool hasEscape = false;
    bool isShared = false;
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
    bool isFull() const { return isFullAt(lines_.size(), lineBytes_); }
    // Whether a chunk of `lines` lines and `bytes` bytes (line feeds included, shared lines too, so
    // that a chunk whose front lines are trimmed keeps little of the buffer alive) takes no more lines.
    static bool isFullAt(size_t lines, qsizetype bytes) { return lines >= maxLines || bytes >= maxBytes; }
    // The chunk's own bytes (shared lines not counted).
    qsizetype byteSize() const { return bytes_.size(); }

    // The raw text of a line (with its escapes), and its displayed text.
    QString rawText(size_t index) const;
    QString displayText(size_t index) const;
    // Appends the displayed text of a line to `out`.
    void appendDisplayText(size_t index, QString& out) const;
    // Appends the displayed text of lines [begin, end) joined with "\n" to `out`, from the converted
    // lines' text (built on the first call, on the calling thread) and the plain lines' bytes.
    void appendDisplayedLines(size_t begin, size_t end, QString& out) const;
    // Bytes held by the converted lines' text (0 until it is built).
    qsizetype convertedBytes() const { return convertedBytes_.load(std::memory_order_acquire); }
    // A line whose bytes are its displayed text: no escape, only ASCII.
    static bool isPlainAscii(const OutputChunkLine& line) {
        return !line.hasEscape && line.displayLength == line.size;
    }
    // The line's raw bytes.
    const char* data(const OutputChunkLine& line) const {
        return line.isShared ? shared_[line.offset]->data() : bytes_.constData() + line.offset;
    }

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
    void buildConverted() const;

    QByteArray bytes_;
    std::vector<OutputChunkLine> lines_;
    std::vector<std::shared_ptr<const std::string>> shared_;
    qsizetype lineBytes_ = 0; // every line's bytes and line feed, shared or not

    // The displayed text of the lines that are not plain ASCII, one after the other without
    // separators: Latin-1 when every character fits, else UTF-16.
    mutable std::once_flag convertedOnce_;
    mutable QByteArray convertedLatin1_;
    mutable QString convertedWide_;
    mutable bool convertedIsWide_ = false;
    mutable std::atomic<qsizetype> convertedBytes_{0};
};

using OutputChunkPtr = std::shared_ptr<const OutputChunk>;

// UTF-16 length of valid UTF-8 (the engine has already replaced ill-formed sequences).
uint32_t utf16Length(const char* data, size_t size);

} // namespace runyard
