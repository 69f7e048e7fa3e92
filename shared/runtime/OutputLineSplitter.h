#pragma once
// Splits the raw bytes of a pipe into text lines. "\n", "\r" and "\r\n" end a line, also when the
// "\r" ends one chunk and the "\n" begins the next; a line is decoded as UTF-8 once it has ended,
// each ill-formed sequence replaced by U+FFFD. A line that grows past 1 MiB without a terminator is
// cut there (at a character boundary), so a child that never prints a newline cannot grow memory
// without bound. One splitter per stream, fed from one thread at a time.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace runyard {

class OutputLineSplitter {
  public:
    static constexpr size_t maxLineBytes = 1048576;

    // The lines that this chunk completes, in order, without terminators.
    std::vector<std::string> feed(std::span<const uint8_t> chunk);
    std::vector<std::string> feed(std::string_view chunk);

    // The same lines handed to `onLine` one at a time, without collecting them. The view is valid
    // only during the call.
    void feedEach(std::span<const uint8_t> chunk, const std::function<void(std::string_view)>& onLine);

    // End of stream: the unfinished line (decoded), or none when nothing is carried. Empties `carry`.
    std::optional<std::string> finish();

    // UTF-8 with U+FFFD for each maximal ill-formed subpart.
    static std::string decodeUtf8(std::string_view bytes);
    // True when `bytes` is well-formed UTF-8.
    static bool isValidUtf8(std::string_view bytes);

    // The bytes after the last terminator.
    const std::vector<uint8_t>& carry() const { return carry_; }

  private:
    template <class Emit> void split(std::span<const uint8_t> chunk, Emit&& emit);

    std::vector<uint8_t> carry_;
    bool lastWasCarriageReturn_ = false;
    std::string scratch_;
};

} // namespace runyard
