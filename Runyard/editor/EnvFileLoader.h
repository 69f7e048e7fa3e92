#pragma once
// Finding, reading and parsing a folder's .env files. Stateless; callers decide what to report.
#include <QString>
#include <QStringList>
#include <optional>

#include "shared/catalogue/CommandConfig.h"

namespace runyard::editor::EnvFileLoader {

// The names looked for, in order; a later file's values win when files are merged.
const QStringList& candidateNames();

// The largest file read (1 MiB); anything bigger is unreadable.
constexpr qint64 maximumFileSize = 1024 * 1024;

// A leading "~" (alone or followed by "/") becomes the home folder.
QString expandTilde(const QString& path);

// The paths of the candidate names that exist in the folder (as anything), in the fixed order.
QStringList candidateFiles(const QString& directory);

// The whole file as UTF-8 text without a leading byte-order mark. None when it is not a regular file
// (folders, FIFOs and devices are never opened for reading and never block), is larger than
// maximumFileSize, cannot be read, or is not valid UTF-8.
std::optional<QString> readTextFile(const QString& path);

// The variables of one file's text.
EnvironmentVariables parse(const QString& text);

// The value of one line from its trimmed text after the first "=".
QString parseValue(const QString& rawValue);

// The merged variables of the folder's readable candidate files; none when there are none.
std::optional<EnvironmentVariables> loadAll(const QString& directory);

} // namespace runyard::editor::EnvFileLoader
