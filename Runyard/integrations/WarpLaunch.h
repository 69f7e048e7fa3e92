#pragma once
// Warp is driven through its URL scheme: a new window at a folder, or a launch configuration (a
// small YAML file) that runs the script. Configurations are removed 10 seconds after they are
// opened, and at the latest when the app quits.
#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>

namespace runyard::terminal {

// ${XDG_DATA_HOME:-~/.local/share}/warp-terminal/launch_configurations
std::filesystem::path warpLaunchConfigurationDirectory();

// warp://action/new_window?path=<directory>
QUrl warpNewWindowUrl(const QString& directory);

// The configuration's YAML; every value is a double-quoted, escaped YAML string.
QString warpLaunchConfiguration(const QString& name, const QString& directory, const QString& shell,
                                const QString& scriptPath);

// Writes the configuration "runyard-<UUID>.yaml" and opens warp://launch/<name>; when the write fails,
// prints "TerminalAppManager: Failed to write Warp launch config: <reason>" and calls
// `openAtDirectory` instead (the caller opens Warp at the folder).
void launchWarp(const QString& directory, const QString& scriptPath, const std::function<void()>& openAtDirectory);

// Removes the configurations still waiting for their removal (called at quit).
void removePendingWarpConfigurations();

} // namespace runyard::terminal
