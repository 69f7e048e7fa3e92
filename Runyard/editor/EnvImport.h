#pragma once
// Importing one chosen or dropped .env file into a set of variables.
#include <QString>

#include "shared/catalogue/CommandConfig.h"

namespace runyard::editor {

struct EnvFileImport {
    EnvironmentVariables variables; // what the file holds (empty when unreadable or without variables)
    QString notice;                 // "Imported 2 variables", "No variables found", "Could not read file"
};

// Reads the file at `path` ("~" expanded) and parses it.
EnvFileImport readEnvFileForImport(const QString& path);

} // namespace runyard::editor
