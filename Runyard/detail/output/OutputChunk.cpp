/*
 * Packs output lines into one byte buffer with a record per line, and turns them back into text on
 * demand. A Builder fills a chunk and finish hands it out as const; displayed lengths are worked
 * out on append, so readers needn't decode a line to learn its length.
 */
#include "Runyard/detail/output/OutputChunk.h"

#include <cstring>

#include "Runyard/detail/output/AnsiStyler.h"

namespace runyard {

uint32_t utf16Length(const char* data, size_t size) {
    uint32_t units = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        const unsigned char b = bytes[i];
        // Continuation bytes (10xxxxxx) count nothing, and a lead byte from 0xF0 starts a
        // character that takes a surrogate pair. Sequences of 1, 2 and 4 bytes thus give 1 + 1 + 2
        // = 4 units.
        if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

QString OutputChunk::rawText(size_t index) const {
    const OutputChunkLine& line = lines_[index];
    return QString::fromUtf8(bytes_.constData() + line.offset, qsizetype(line.size));
}

QString OutputChunk::displayText(size_t index) const {
    const OutputChunkLine& line = lines_[index];
    if (!line.hasEscape) return rawText(index);
    return AnsiStyler::plainText(rawText(index));
}

void OutputChunk::appendDisplayText(size_t index, QString& out) const {
    const OutputChunkLine& line = lines_[index];
    const char* data = bytes_.constData() + line.offset;
    if (line.hasEscape) out.append(displayText(index));
    // As many UTF-16 units as bytes: every byte is ASCII.
    else if (line.displayLength == line.size) out.append(QLatin1String(data, qsizetype(line.size)));
    else out.append(QString::fromUtf8(data, qsizetype(line.size)));
}

OutputChunk::Builder::Builder(const OutputChunk* base) : chunk_(std::make_shared<OutputChunk>()) {
    // Room for a full chunk up front: appends never reallocate (a long line may still grow it).
    chunk_->bytes_.reserve(maxBytes + 1024);
    chunk_->lines_.reserve(maxLines);
    if (base) {
        // Appending copies into the reserved buffer; assigning would share the base's buffer and
        // lose the reservation.
        chunk_->bytes_.append(base->bytes_);
        chunk_->lines_ = base->lines_;
    }
}

void OutputChunk::Builder::append(const OutputLine& line) {
    OutputChunkLine record;
    // Taken before the bytes are appended, so it marks where this line starts.
    record.offset = uint32_t(chunk_->bytes_.size());
    record.size = uint32_t(line.text.size());
    record.isError = line.isError;
    record.hasEscape = std::memchr(line.text.data(), 0x1b, line.text.size()) != nullptr;
    chunk_->bytes_.append(line.text.data(), qsizetype(line.text.size()));
    record.displayLength = record.hasEscape
                               ? uint32_t(AnsiStyler::plainLength(QString::fromUtf8(line.text.data(),
                                                                                    qsizetype(line.text.size()))))
                               : utf16Length(line.text.data(), line.text.size());
    chunk_->lines_.push_back(record);
}

std::shared_ptr<const OutputChunk> OutputChunk::Builder::finish() {
    chunk_->bytes_.squeeze();
    chunk_->lines_.shrink_to_fit();
    // This leaves chunk_ null: the builder is spent, and none of its methods may be called
    // afterwards.
    return std::move(chunk_);
}

} // namespace runyard
