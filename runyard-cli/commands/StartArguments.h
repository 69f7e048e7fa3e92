#pragma once
// The arguments of `runyard start` and how they become the arguments of `runyard run --detach`.
#include <optional>
#include <string>
#include <vector>

#include "runyard-cli/supervision/RunRequest.h"

namespace runyard::cli {

// The checks of start's own options; throws ValidationError.
void validateStartOptions(const StartOptions& options);

// run's argument vector: the options given (their texts as addOptionText adds them), then "--detach" and
// the two timings, then "--" and the slug.
std::vector<std::string> runArgumentsForStart(const StartOptions& options);

// The shortest decimal text that reads back as `value`, always with a fraction or exponent ("10.0").
std::string shortestDecimal(double value);

} // namespace runyard::cli
