#pragma once
// The status of a live entry: crashed (with an exit code), restarting (with the seconds left), stopped,
// running, starting, or running its pre-command.
#include <cstdint>
#include <string>

namespace runyard {

class ProcessStatus {
  public:
    enum class Kind { crashed, restarting, stopped, running, starting, runningPreCommand };

    // An sRGB colour, components 0-1, opacity 1.
    struct Color {
        double red = 0, green = 0, blue = 0, opacity = 1;
        bool operator==(const Color&) const = default;
    };

    static ProcessStatus crashed(int32_t exitCode) { return ProcessStatus(Kind::crashed, exitCode); }
    static ProcessStatus restarting(int64_t inSeconds) { return ProcessStatus(Kind::restarting, inSeconds); }
    static ProcessStatus stopped() { return ProcessStatus(Kind::stopped); }
    static ProcessStatus running() { return ProcessStatus(Kind::running); }
    static ProcessStatus starting() { return ProcessStatus(Kind::starting); }
    static ProcessStatus runningPreCommand() { return ProcessStatus(Kind::runningPreCommand); }

    Kind kind() const { return kind_; }
    bool is(Kind kind) const { return kind_ == kind; }
    // The payload: the exit code of `crashed`, the seconds of `restarting`; 0 otherwise.
    int32_t exitCode() const { return kind_ == Kind::crashed ? static_cast<int32_t>(value_) : 0; }
    int64_t inSeconds() const { return kind_ == Kind::restarting ? value_ : 0; }

    std::string displayText() const;
    Color color() const;
    // restarting, running, starting and runningPreCommand are active.
    bool isActive() const;

    bool operator==(const ProcessStatus&) const = default;

  private:
    explicit ProcessStatus(Kind kind, int64_t value = 0) : kind_(kind), value_(value) {}
    Kind kind_;
    int64_t value_;
};

} // namespace runyard
