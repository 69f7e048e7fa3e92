#pragma once
// The lines of one read, kept back to back in one buffer with the end of each: handing a whole read of
// short lines to the output writer costs one copy of its bytes, not a string and a record per line.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace runyard {

class OutputLineBlock {
  public:
    OutputLineBlock() = default;
    // A block of the one line `text`, which it takes over without a copy.
    static OutputLineBlock ofLine(std::string text) {
        OutputLineBlock block;
        block.text_ = std::move(text);
        block.single_ = true;
        return block;
    }

    void add(std::string_view line) {
        if (single_) {
            ends_.push_back(text_.size());
            single_ = false;
        }
        text_.append(line);
        ends_.push_back(text_.size());
    }

    size_t lineCount() const { return single_ ? 1 : ends_.size(); }
    bool empty() const { return lineCount() == 0; }
    size_t lineBegin(size_t index) const { return index == 0 ? 0 : ends_[index - 1]; }
    size_t lineEnd(size_t index) const { return single_ ? text_.size() : ends_[index]; }
    std::string_view line(size_t index) const {
        return std::string_view(text_).substr(lineBegin(index), lineEnd(index) - lineBegin(index));
    }
    // The text bytes of lines [from, to).
    size_t bytes(size_t from, size_t to) const { return from >= to ? 0 : lineEnd(to - 1) - lineBegin(from); }
    size_t bytes() const { return text_.size(); }
    // The room the block holds, kept when it is cleared.
    size_t capacityBytes() const { return text_.capacity() + ends_.capacity() * sizeof(size_t); }

    // Forgets the first `count` lines and their bytes (a block whose oldest lines were dropped).
    void eraseFront(size_t count) {
        if (count == 0) return;
        if (count >= lineCount()) {
            clear();
            return;
        }
        const size_t cut = lineBegin(count);
        text_.erase(0, cut);
        ends_.erase(ends_.begin(), ends_.begin() + static_cast<std::ptrdiff_t>(count));
        for (size_t& end : ends_)
            end -= cut;
    }

    void clear() {
        text_.clear();
        ends_.clear();
        single_ = false;
    }

  private:
    std::string text_;
    std::vector<size_t> ends_; // the end of each line in text_, unless single_
    bool single_ = false;      // one line, the whole of text_
};

} // namespace runyard
