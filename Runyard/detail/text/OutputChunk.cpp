/*
 * Stores output lines in chunks and gives back their raw or displayed text. A Builder fills a
 * chunk, working out each line's display length once, and finish() hands it out as const. The
 * search path, appendDisplayedLines(), copies plain ASCII straight from the stored bytes and takes
 * other lines from a text converted on first use. That text has no separators, so the display
 * lengths are the only way to find a line in it and must match what displayText() returns.
 */
#include "Runyard/detail/text/OutputChunk.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runyard/detail/text/AnsiStyler.h"
#include "Runyard/engine/output/AnsiEscapes.h"

namespace runyard {

uint32_t utf16Length(const char* data, size_t size) {
    uint32_t units = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        const unsigned char b = bytes[i];
        if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

QString OutputChunk::rawText(size_t index) const {
    const OutputChunkLine& line = lines_[index];
    return QString::fromUtf8(data(line), qsizetype(line.size));
}

QString OutputChunk::displayText(size_t index) const {
    const OutputChunkLine& line = lines_[index];
    if (!line.hasEscape) return rawText(index);
    return ansi::plainText(rawText(index));
}

void OutputChunk::appendDisplayText(size_t index, QString& out) const {
    const OutputChunkLine& line = lines_[index];
    const char* bytes = data(line);
    if (line.hasEscape) out.append(displayText(index));
    // As many UTF-16 units as bytes: every byte is ASCII.
    else if (line.displayLength == line.size) out.append(QLatin1String(bytes, qsizetype(line.size)));
    else out.append(QString::fromUtf8(bytes, qsizetype(line.size)));
}

void OutputChunk::buildConverted() const {
    QString text;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (!isPlainAscii(lines_[i])) text.append(displayText(i));
    // Latin-1 holds one byte for each UTF-16 unit, so the same display lengths index either form.
    // A single character above 0xFF makes the whole chunk wide.
    bool latin1 = true;
    for (QChar c : std::as_const(text))
        if (c.unicode() > 0xFF) {
            latin1 = false;
            break;
        }
    if (latin1) {
        convertedLatin1_ = text.toLatin1();
        // Published last, since convertedBytes() may be called from another thread while this one
        // is still building.
        convertedBytes_.store(convertedLatin1_.capacity(), std::memory_order_release);
    } else {
        text.squeeze();
        convertedWide_ = std::move(text);
        convertedIsWide_ = true;
        convertedBytes_.store(convertedWide_.capacity() * qsizetype(sizeof(QChar)),
                              std::memory_order_release);
    }
}

void OutputChunk::appendDisplayedLines(size_t begin, size_t end, QString& out) const {
    end = std::min(end, lines_.size());
    if (begin >= end) return;
    // A second thread arriving during the build waits here, and then reads the finished text
    // without a lock.
    std::call_once(convertedOnce_, [this] { buildConverted(); });
    // Where line `begin` would start in the converted text.
    qsizetype converted = 0;
    // Only converted lines move this position. With display lengths 4 (converted), 7 (plain) and 5
    // (converted) before `begin`, it is 9.
    for (size_t i = 0; i < begin; ++i)
        if (!isPlainAscii(lines_[i])) converted += lines_[i].displayLength;
    const char* bytes = bytes_.constData();
    for (size_t i = begin; i < end;) {
        if (i > begin) out.append(u'\n');
        const OutputChunkLine& line = lines_[i];
        if (isPlainAscii(line) && line.isShared) {
            out.append(QLatin1String(data(line), qsizetype(line.size)));
            ++i;
            continue;
        }
        if (isPlainAscii(line)) {
            // A run of plain lines of the chunk's own bytes is one stretch, their line feeds included.
            size_t last = i;
            // A shared line ends the run because its bytes lie elsewhere. Neighbouring lines that
            // are not shared lie back to back in bytes_.
            while (last + 1 < end && isPlainAscii(lines_[last + 1]) && !lines_[last + 1].isShared)
                ++last;
            const OutputChunkLine& lastLine = lines_[last];
            // The length stops before the last line's own line feed. "ab" at offset 0 and "cd" at
            // offset 3 give 3 + 2 - 0 = 5 characters, "ab\ncd"; the separator after that comes
            // from the top of the loop.
            out.append(
                QLatin1String(bytes + line.offset, qsizetype(lastLine.offset + lastLine.size - line.offset)));
            i = last + 1;
            continue;
        }
        const auto length = qsizetype(line.displayLength);
        if (convertedIsWide_) out.append(QStringView(convertedWide_).mid(converted, length));
        else out.append(QLatin1String(convertedLatin1_.constData() + converted, length));
        converted += length;
        ++i;
    }
}

OutputChunk::Builder::Builder(const OutputChunk* base) : chunk_(std::make_shared<OutputChunk>()) {
    // Room for a full chunk up front: appends never reallocate (a long line may still grow it).
    chunk_->bytes_.reserve(maxBytes + 1024);
    chunk_->lines_.reserve(maxLines);
    if (base) {
        // The base's bytes and shared blocks go in first and in the same order, so the offsets in
        // its copied line records stay valid.
        chunk_->bytes_.append(base->bytes_);
        chunk_->lines_ = base->lines_;
        chunk_->shared_ = base->shared_;
        chunk_->lineBytes_ = base->lineBytes_;
    }
}

void OutputChunk::Builder::append(const OutputLine& line) {
    OutputChunkLine record;
    record.size = uint32_t(line.text.size());
    record.isError = line.isError;
    record.hasEscape = std::memchr(line.text.data(), 0x1b, line.text.size()) != nullptr;
    chunk_->lineBytes_ += qsizetype(line.text.size()) + 1;
    if (const auto& shared = line.text.shared()) {
        record.isShared = true;
        // Taken before the block is added, so it is the index the block will get. The other branch
        // likewise reads the offset before appending the bytes.
        record.offset = uint32_t(chunk_->shared_.size());
        chunk_->shared_.push_back(shared);
    } else {
        record.offset = uint32_t(chunk_->bytes_.size());
        chunk_->bytes_.append(line.text.data(), qsizetype(line.text.size()));
        chunk_->bytes_.append('\n');
    }
    record.displayLength = record.hasEscape
                               ? uint32_t(AnsiStyler::plainLengthUtf8(line.text.data(), line.text.size()))
                               : utf16Length(line.text.data(), line.text.size());
    chunk_->lines_.push_back(record);
}

// Gives back the room reserved but not used, then moves the chunk out. The builder holds no chunk
// afterwards, so this has to be the last call on it.
std::shared_ptr<const OutputChunk> OutputChunk::Builder::finish() {
    chunk_->bytes_.squeeze();
    chunk_->lines_.shrink_to_fit();
    chunk_->shared_.shrink_to_fit();
    return std::move(chunk_);
}

} // namespace runyard
