/*
 * Builds the version texts shown to the user, putting fixed fallbacks in place of absent parts so
 * neither form shows a gap.
 */
#include "Runyard/integrations/AppVersion.h"

#include "shared/platform/Version.h"

namespace runyard {

QString shortVersion() {
    QString version = QString::fromStdString(platform::runyardVersion());
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

QString versionAndBuild(const std::optional<QString>& shortVersion, const std::optional<QString>& build) {
    QString version = shortVersion && !shortVersion->isEmpty() ? *shortVersion : QStringLiteral("1.0");
    QString number = build && !build->isEmpty() ? *build : QStringLiteral("1");
    return version + QStringLiteral(" (") + number + QStringLiteral(")");
}

QString versionAndBuild() {
    QString version = QString::fromStdString(platform::runyardVersion());
    return versionAndBuild(version.isEmpty() ? std::nullopt : std::optional<QString>(version), std::nullopt);
}

} // namespace runyard
