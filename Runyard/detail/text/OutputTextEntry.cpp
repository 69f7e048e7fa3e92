/*
 * Keeps the displayed lines of an output as a row of chunks and maps between line numbers and text
 * offsets. Each slot records its first line and first offset counted from the last clear(), so
 * trimming the front changes only the trimmed totals and leaves later slots alone. Callers pass
 * positions relative to what is left; the totals are added on the way in and subtracted on the way
 * out. Appending replaces the last chunk instead of changing it, so a snapshot, which shares the
 * chunks, still reads the text as it was.
 */
#include "Runyard/detail/text/OutputTextEntry.h"

#include <algorithm>
#include <cassert>
#include <future>
#include <thread>

namespace runyard {

namespace {

// A whole text of at least this many lines is made by several threads at once.
constexpr qint64 linesMadeInParallel = 16384;
constexpr unsigned maxMakers = 4;

// Where each chunk of lines [0, count) starts, as appending them one by one would cut them.
std::vector<qint64> chunkStarts(const RingBuffer<OutputLine>& buffer, qint64 count) {
    std::vector<qint64> starts;
    starts.reserve(size_t(count / qint64(OutputChunk::maxLines)) + 1);
    size_t lines = 0;
    qsizetype bytes = 0;
    for (qint64 i = 0; i < count; ++i) {
        if (lines == 0) starts.push_back(i);
        ++lines;
        bytes += qsizetype(buffer[i].text.size()) + 1;
        if (OutputChunk::isFullAt(lines, bytes)) {
            lines = 0;
            bytes = 0;
        }
    }
    return starts;
}

} // namespace

QString OutputTextSnapshot::displayedText(const std::atomic<bool>* stop) const {
    QString text;
    if (!displayedText(text, stop)) return QString();
    return text;
}

bool OutputTextSnapshot::displayedText(QString& text, const std::atomic<bool>* stop) const {
    // Resizing to zero keeps the memory of a string passed in again, so a text of similar size
    // needs no new allocation.
    text.resize(0);
    text.reserve(qsizetype(textLength));
    bool first = true;
    for (const Slice& slice : slices) {
        // Looked at once per slice, so a stop takes effect after at most one more chunk. The flag
        // only asks to stop and guards no data, hence the relaxed load.
        if (stop && stop->load(std::memory_order_relaxed)) {
            text.resize(0);
            return false;
        }
        // An empty slice is passed over before the separator is added, otherwise it would leave a
        // stray empty line.
        if (slice.begin >= slice.end) continue;
        if (!first) text.append(u'\n');
        first = false;
        slice.chunk->appendDisplayedLines(slice.begin, slice.end, text);
    }
    return true;
}

void OutputTextEntry::replaceAll(const RingBuffer<OutputLine>& buffer) {
    clear();
    const qint64 count = buffer.count();
    // hardware_concurrency() may return 0 when the number is unknown; the clamp makes that 1,
    // which takes the single-threaded way below.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, maxMakers);
    if (count < linesMadeInParallel || threads < 2) {
        appendLines(buffer, 0, count);
        return;
    }
    // Copying the lines is bound by reading half a million separate strings and faulting in fresh
    // pages: the chunks are made side by side, each thread a run of them, then put in order.
    const std::vector<qint64> starts = chunkStarts(buffer, count);
    // Sized in advance so that each thread writes only its own elements, with no lock and no
    // reallocation.
    std::vector<OutputChunkPtr> chunks(starts.size());
    auto make = [&](size_t first, size_t last) {
        for (size_t c = first; c < last; ++c) {
            const qint64 end = c + 1 < starts.size() ? starts[c + 1] : count;
            OutputChunk::Builder builder;
            for (qint64 i = starts[c]; i < end; ++i)
                builder.append(buffer[i]);
            chunks[c] = builder.finish();
        }
    };
    std::vector<std::future<void>> makers;
    // Rounded up so that no chunk is left over: 10 chunks on 4 threads give a share of 3, so this
    // thread makes chunks 0 to 2 and the others start at 3, 6 and 9.
    const size_t share = (chunks.size() + threads - 1) / threads;
    for (size_t first = share; first < chunks.size(); first += share)
        makers.push_back(std::async(std::launch::async, make, first, std::min(first + share, chunks.size())));
    make(0, std::min(share, chunks.size()));
    // Waits for each maker and passes on an exception it threw. The chunks may be read only after
    // this.
    for (auto& maker : makers)
        maker.get();
    // One at a time and in order, because addChunk() places a chunk by the totals of those before
    // it.
    for (OutputChunkPtr& chunk : chunks)
        addChunk(std::move(chunk));
}

void OutputTextEntry::addChunk(OutputChunkPtr chunk) {
    Slot slot;
    slot.firstLine = trimmedLines_ + lineCount_;
    // Each earlier line counts its characters and one line feed: after lines of 3 and 5 characters
    // the next chunk starts at 8 + 2 = 10. This must be read before the totals below grow.
    slot.firstOffset = trimmedLength_ + characters_ + lineCount_;
    for (const OutputChunkLine& line : chunk->lines())
        characters_ += line.displayLength;
    lineCount_ += qint64(chunk->lineCount());
    slot.chunk = std::move(chunk);
    slots_.push_back(std::move(slot));
}

void OutputTextEntry::clear() {
    slots_.clear();
    lineCount_ = 0;
    characters_ = 0;
    trimmedLines_ = 0;
    trimmedLength_ = 0;
    ++renderEpoch_;
}

void OutputTextEntry::append(const RingBuffer<OutputLine>& buffer, qint64 from, qint64 to) {
    // A negative `to` means the end of the buffer. Both bounds are clamped, so a `from` beyond the
    // end appends nothing.
    const qint64 end = to < 0 ? buffer.count() : std::clamp<qint64>(to, 0, buffer.count());
    appendLines(buffer, std::clamp<qint64>(from, 0, end), end);
}

void OutputTextEntry::appendLines(const RingBuffer<OutputLine>& buffer, qint64 from, qint64 to) {
    qint64 position = from;
    auto fill = [&](OutputChunk::Builder& builder) {
        while (position < to && !builder.isFull())
            builder.append(buffer[position++]);
    };
    // The last chunk takes lines until it is full (a copy of it, since chunks never change).
    if (position < to && !slots_.empty() && !slots_.back().chunk->isFull()) {
        // Only the lines after this count are new and added to the totals. The slot's first line
        // and offset stay right because the copy begins with the same lines.
        const size_t before = slots_.back().chunk->lineCount();
        OutputChunk::Builder builder(slots_.back().chunk.get());
        fill(builder);
        slots_.back().chunk = builder.finish();
        const auto& lines = slots_.back().chunk->lines();
        for (size_t i = before; i < lines.size(); ++i)
            characters_ += lines[i].displayLength;
        lineCount_ += qint64(lines.size() - before);
    }
    while (position < to) {
        OutputChunk::Builder builder;
        fill(builder);
        addChunk(builder.finish());
    }
}

// Returns how many characters vanish from the front of the joined text. With lines of 3 and 5
// characters, trimming one returns 4 and trimming both returns 9, not 10.
qint64 OutputTextEntry::trimFront(qint64 count) {
    count = std::min(count, lineCount_);
    qint64 removed = 0;
    while (count > 0 && !slots_.empty()) {
        const Slot& slot = slots_.front();
        const OutputChunk& chunk = *slot.chunk;
        // The front chunk may already be partly trimmed; this is its first line still in use. Its
        // trimmed lines stay in memory until the whole chunk is used up and dropped.
        size_t index = size_t(trimmedLines_ - slot.firstLine);
        while (count > 0 && index < chunk.lineCount()) {
            const qint64 length = chunk.lines()[index].displayLength;
            removed += length + 1;
            characters_ -= length;
            --lineCount_;
            ++trimmedLines_;
            --count;
            ++index;
        }
        if (index >= chunk.lineCount()) slots_.pop_front();
    }
    // Added before the correction below, so absolute offsets still count the final line feed and
    // agree with addChunk() when lines arrive later.
    trimmedLength_ += removed;
    if (lineCount_ == 0) {
        // Nothing is left: the last line removed had no line feed after it.
        slots_.clear();
        characters_ = 0;
        removed -= removed > 0 ? 1 : 0;
    }
    return removed;
}

size_t OutputTextEntry::slotOfLine(qint64 absoluteLine) const {
    auto it = std::upper_bound(slots_.begin(), slots_.end(), absoluteLine,
                               [](qint64 line, const Slot& slot) { return line < slot.firstLine; });
    assert(it != slots_.begin());
    return size_t(it - slots_.begin()) - 1;
}

OutputLineRef OutputTextEntry::line(qint64 index) const {
    assert(index >= 0 && index < lineCount_);
    const qint64 absolute = index + trimmedLines_;
    const Slot& slot = slots_[slotOfLine(absolute)];
    // The chunk pointer does not own anything: it can dangle once an append replaces the last
    // chunk, or a trim or clear() drops it.
    return {slot.chunk.get(), size_t(absolute - slot.firstLine)};
}

QString OutputTextEntry::rawLine(qint64 index) const {
    const OutputLineRef ref = line(index);
    return ref.chunk->rawText(ref.index);
}

QString OutputTextEntry::displayLine(qint64 index) const {
    const OutputLineRef ref = line(index);
    return ref.chunk->displayText(ref.index);
}

bool OutputTextEntry::isErrorLine(qint64 index) const {
    return line(index).record().isError;
}

qint64 OutputTextEntry::lineStart(qint64 index) const {
    if (lineCount_ == 0) return 0;
    index = std::clamp<qint64>(index, 0, lineCount_ - 1);
    const qint64 absolute = index + trimmedLines_;
    const Slot& slot = slots_[slotOfLine(absolute)];
    qint64 offset = slot.firstOffset;
    const auto& lines = slot.chunk->lines();
    // Starts from the chunk's first line even if that is trimmed, as firstOffset refers to it. For
    // lengths 3, 5 and 2 with one line trimmed, index 1 gives 4 + 6 - 4 = 6.
    for (size_t i = 0, n = size_t(absolute - slot.firstLine); i < n; ++i)
        offset += lines[i].displayLength + 1;
    return offset - trimmedLength_;
}

qint64 OutputTextEntry::lineAt(qint64 offset) const {
    if (lineCount_ == 0) return 0;
    const qint64 absolute = std::max<qint64>(0, offset) + trimmedLength_;
    auto it = std::upper_bound(slots_.begin(), slots_.end(), absolute,
                               [](qint64 value, const Slot& slot) { return value < slot.firstOffset; });
    if (it == slots_.begin()) return 0;
    const Slot& slot = *(it - 1);
    qint64 position = slot.firstOffset;
    qint64 line = slot.firstLine;
    for (const OutputChunkLine& record : slot.chunk->lines()) {
        const qint64 next = position + record.displayLength + 1;
        if (absolute < next) break;
        position = next;
        ++line;
    }
    return std::clamp<qint64>(line - trimmedLines_, 0, lineCount_ - 1);
}

QString OutputTextEntry::displayedText(qint64 first, qint64 last) const {
    QString text;
    if (lineCount_ == 0) return text;
    first = std::clamp<qint64>(first, 0, lineCount_ - 1);
    last = std::clamp<qint64>(last, first, lineCount_ - 1);
    // The exact final length, with the line feeds between the lines but none after the last.
    text.reserve(qsizetype(lineStart(last) - lineStart(first) + line(last).record().displayLength));
    for (qint64 i = first; i <= last; ++i) {
        if (i > first) text.append(u'\n');
        const OutputLineRef ref = line(i);
        ref.chunk->appendDisplayText(ref.index, text);
    }
    return text;
}

OutputTextSnapshot OutputTextEntry::snapshot() const {
    OutputTextSnapshot snapshot;
    snapshot.lineCount = lineCount_;
    snapshot.textLength = textLength();
    snapshot.slices.reserve(slots_.size());
    for (const Slot& slot : slots_) {
        // Above zero only for a partly trimmed front chunk; for later slots the difference is zero
        // or negative.
        const size_t begin = size_t(std::max<qint64>(0, trimmedLines_ - slot.firstLine));
        snapshot.slices.push_back({slot.chunk, begin, slot.chunk->lineCount()});
    }
    return snapshot;
}

qsizetype OutputTextEntry::heldBytes() const {
    qsizetype bytes = 0;
    for (const Slot& slot : slots_)
        bytes += slot.chunk->byteSize() + slot.chunk->convertedBytes() +
                 qsizetype(slot.chunk->lineCount() * sizeof(OutputChunkLine)) +
                 qsizetype(sizeof(Slot) + sizeof(OutputChunk));
    return bytes;
}

} // namespace runyard
