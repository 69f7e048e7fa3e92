#pragma once
// Turning a child's output bytes into lines: a UTF-8 decoder that carries a character split across
// two reads over to the next read, and the splitter that cuts one decoded chunk into lines
// (PendingLines carries a line split across reads).
#include <string>
#include <string_view>

namespace runyard {

// Decodes one stream's reads. Invalid bytes become U+FFFD (nothing else is lost); an incomplete
// character at the end of a read is kept and completed by the next read.
class Utf8StreamDecoder {
  public:
    // The valid text of `bytes` after what was carried from the previous read.
    std::string decode(std::string_view bytes);
    // End of the stream: an incomplete character still carried becomes U+FFFD.
    std::string finish();
    bool hasCarry() const { return !carry_.empty(); }

  private:
    std::string carry_;
};

// Appends `bytes` to `out` as valid UTF-8 and returns how many bytes at the end form an incomplete (but so
// far valid) character that was not written. With `final`, such a tail is written as U+FFFD instead.
size_t appendValidUtf8(std::string& out, std::string_view bytes, bool final);

// The length of `text` up to and including its last line terminator (any of those below); 0 when it
// has none.
size_t endOfLastLine(std::string_view text);

// Calls `line(piece)` for every line of one chunk. Every line feed, vertical tab, form feed, carriage
// return, U+0085, U+2028 and U+2029 separates two pieces; empty pieces inside the chunk are lines, an
// empty first or last piece is not (so "\r60%\r" gives "60%" and "a\r\nb" gives "a", "", "b").
template <class F> void forEachOutputLine(std::string_view text, F&& line) {
    const size_t n = text.size();
    size_t start = 0;
    bool first = true;
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t width = 0;
        if (c >= 0x0A && c <= 0x0D)
            width = 1;
        else if (c == 0xC2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) == 0x85)
            width = 2;
        else if (c == 0xE2 && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(text[i + 2]) == 0xA9))
            width = 3;
        if (width == 0) {
            ++i;
            continue;
        }
        if (i > start || !first) line(text.substr(start, i - start));
        first = false;
        i += width;
        start = i;
    }
    if (start < n) line(text.substr(start));
}

} // namespace runyard
