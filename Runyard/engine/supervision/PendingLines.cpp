/*
 * Collects decoded text in one string and cuts finished lines off its front; add() clears the
 * deadline when nothing is left but does not set one, so readyAt() has to follow it to start the
 * wait.
 */
#include "Runyard/engine/supervision/PendingLines.h"

#include <utility>

#include "Runyard/engine/supervision/OutputIntake.h"

namespace runyard {

std::string PendingLines::add(std::string_view text) {
    text_.append(text);
    size_t cut = endOfLastLine(text_);
    // With a limit of 8, "ab\ncdefghij" leaves 8 bytes after the break, so all 11 go.
    if (text_.size() - cut >= maxPartialBytes_) cut = text_.size();
    std::string ready = text_.substr(0, cut);
    text_.erase(0, cut);
    if (text_.empty()) deadline_.reset();
    return ready;
}

void PendingLines::readyAt(Clock::time_point now) {
    if (text_.empty())
        deadline_.reset();
    else
        deadline_ = now + wait_;
}

std::string PendingLines::takeIfWaitedUntil(Clock::time_point now) {
    if (!deadline_ || now < *deadline_) return {};
    return takeAll();
}

std::string PendingLines::takeAll() {
    deadline_.reset();
    return std::exchange(text_, std::string());
}

} // namespace runyard
