#pragma once
// The arguments of `runyard wait`.
#include <optional>
#include <string>

namespace runyard::cli {

struct WaitOptions {
    std::string slug;
    double timeout = 30;
    double interval = 0.1;
    std::string condition = "running"; // "running" or "stopped"
    std::optional<int> port;
    std::optional<std::string> http;
    bool json = false;
};

// The option checks; throws ValidationError.
void validateWaitOptions(const WaitOptions& options);

} // namespace runyard::cli
