/*
 * Turns a status into the text and colour shown for it, and decides which kinds count as active.
 */
#include "Runyard/engine/supervision/ProcessStatus.h"

namespace runyard {

std::string ProcessStatus::displayText() const {
    switch (kind_) {
    case Kind::crashed:
        return "Crashed (exit " + std::to_string(exitCode()) + ")";
    case Kind::restarting:
        return "Restarting in " + std::to_string(inSeconds()) + "s";
    case Kind::stopped:
        return "Stopped";
    case Kind::running:
        return "Running";
    case Kind::starting:
        return "Starting";
    case Kind::runningPreCommand:
        return "Running pre-command";
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn about
    // an unhandled kind.
    return {};
}

ProcessStatus::Color ProcessStatus::color() const {
    // Scales 0-255 components to 0-1, so 51 would become 0.2.
    auto rgb = [](int r, int g, int b) { return Color{r / 255.0, g / 255.0, b / 255.0, 1.0}; };
    switch (kind_) {
    case Kind::crashed:
        return rgb(255, 59, 48);
    case Kind::stopped:
        return rgb(142, 142, 147);
    case Kind::running:
        return rgb(52, 199, 89);
    case Kind::restarting:
    case Kind::starting:
    case Kind::runningPreCommand:
        return Color{1.0, 0.8, 0.0, 1.0};
    }
    return {};
}

// Restarting is active although no process runs, so stopEntry() can turn a countdown into stopped.
bool ProcessStatus::isActive() const {
    return kind_ == Kind::restarting || kind_ == Kind::running || kind_ == Kind::starting ||
           kind_ == Kind::runningPreCommand;
}

} // namespace runyard
