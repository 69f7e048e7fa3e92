#pragma once
// What receives a program-wide stream of messages (diagnostics, the system log) when the program or a
// test puts its own receiver in place of the default one. Safe on any thread.
#include <mutex>
#include <utility>

namespace runyard::platform {

template <typename Sink>
class ReplaceableSink {
  public:
    // A copy of the sink in place (empty when none is): it is called outside the lock, so a sink may
    // send a message again, or replace itself, without waiting on itself.
    Sink current() const {
        std::lock_guard lock(mutex_);
        return sink_;
    }

    // Puts `sink` in place (an empty one restores the default) and returns the one it replaces.
    Sink replace(Sink sink) {
        std::lock_guard lock(mutex_);
        return std::exchange(sink_, std::move(sink));
    }

  private:
    mutable std::mutex mutex_;
    Sink sink_;
};

} // namespace runyard::platform
