#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace runyard {

// The decoded text of one stream that has not been handed over yet. Complete lines go at once; the
// beginning of a line waits for the rest of it, whatever read boundary cut it, for as long as the child
// keeps writing: only when nothing more has come for `wait` since the reader was last ready for it (a
// prompt without a line break) is the piece handed over as a line of its own. A piece that reaches
// `maxPartialBytes` is handed over at once, so one endless line cannot grow without bound.
class PendingLines {
  public:
    using Clock = std::chrono::steady_clock;

    PendingLines(std::chrono::milliseconds wait, size_t maxPartialBytes)
        : wait_(wait), maxPartialBytes_(maxPartialBytes) {}

    // Adds text that was just read; returns what is ready to hand over (ending with a line break, unless
    // the partial line grew too long).
    std::string add(std::string_view text);
    // The reader is ready for more as of `now` (after handing over what add() returned, which may have
    // waited for the main thread): the wait for a partial line starts again from here.
    void readyAt(Clock::time_point now);
    // The partial line when it has waited long enough at `now`; empty otherwise.
    std::string takeIfWaitedUntil(Clock::time_point now);
    // Everything left (the end of the stream).
    std::string takeAll();

    // When the partial line is due; none when there is none.
    std::optional<Clock::time_point> deadline() const { return deadline_; }
    bool empty() const { return text_.empty(); }

  private:
    std::chrono::milliseconds wait_;
    size_t maxPartialBytes_;
    std::string text_;
    std::optional<Clock::time_point> deadline_;
};

} // namespace runyard
