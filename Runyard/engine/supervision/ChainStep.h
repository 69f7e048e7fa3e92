#pragma once
// One step of a command chain: the command and the labels its lines use.
#include <string>

namespace runyard {

struct ChainStep {
    std::string command;
    std::string headerLabel;
    std::string successLabel;
    std::string failureLabel;
    bool isPreCommand = false;
    bool operator==(const ChainStep&) const = default;
};

} // namespace runyard
