#pragma once
// The few keys of a freedesktop .desktop file that launching a terminal needs.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>

namespace runyard {

struct DesktopEntry {
    QString name;
    QString icon;
    QStringList exec; // the Exec line split into words, escapes undone, field codes kept
    QStringList mimeTypes;

    // The [Desktop Entry] group of the file; none when the file cannot be read, has no such group or
    // no Exec line. Files over 256 KiB are refused.
    static std::optional<DesktopEntry> read(const std::filesystem::path& file);
    static std::optional<DesktopEntry> parse(const QString& text);

    // The Exec words with the field codes replaced: %f %F %u %U by `files` (dropped when empty),
    // %% by %, every other code removed. `usedFiles` tells whether a file code was there.
    QStringList command(const QStringList& files, bool* usedFiles = nullptr) const;
    // It lists one of the MIME types of shell scripts.
    bool opensShellScripts() const;
};

} // namespace runyard
