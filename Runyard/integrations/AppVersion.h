#pragma once
// The version text the About tab and the About window show.
#include <QString>
#include <optional>

namespace runyard {

// The configured version, else "1.0" (a development build).
QString shortVersion();
// "<short version> (<build>)"; "1.0" and "1" stand in for missing or empty values.
QString versionAndBuild(const std::optional<QString>& shortVersion, const std::optional<QString>& build);
// The running build's: its version and build "1".
QString versionAndBuild();

} // namespace runyard
