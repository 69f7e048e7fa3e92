#pragma once
// Where Runyard keeps its files on Linux, and tilde expansion.
#include <filesystem>
#include <string>
#include <system_error>

namespace runyard::platform {

// $HOME, else the password database's home directory, else "/".
std::filesystem::path homeDirectory();

// The "Application Support" folder: ${XDG_DATA_HOME:-$HOME/.local/share}.
std::filesystem::path applicationSupportDirectory();

// Runyard's own folder in it: the local catalogue and the default runtime directory live here.
std::filesystem::path runyardSupportDirectory();

// ${XDG_CONFIG_HOME:-$HOME/.config}.
std::filesystem::path configDirectory();

// The settings file: <config>/com.zorvane.Runyard.json.
std::filesystem::path settingsFilePath();

// The folder of the change-notification sockets: $XDG_RUNTIME_DIR/runyard-notify, else
// /tmp/runyard-notify-<uid>.
std::filesystem::path notificationDirectory();

// Expands a leading "~" (own home) or "~user" (that user's home); any other text is returned unchanged.
std::string expandTilde(const std::string& path);

// Creates the folder and its missing parents; every folder it creates gets mode 0700.
// Succeeds when the folder already exists. An existing non-folder is an error.
bool createPrivateDirectories(const std::filesystem::path& path, std::error_code& error);

// True when both paths name one file: the same device and inode, or, where either does not exist,
// the same path once made absolute with its symbolic links resolved.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Sets mode 0600 on a file Runyard created (database, settings, backup, export). Errors are ignored.
void makeFilePrivate(const std::filesystem::path& path);

} // namespace runyard::platform
