/*
 * Builds the text shown for an error from a fixed prefix for its kind and the stored message. The
 * switch has no default; the bare message is returned only for a kind outside the declared
 * enumerators.
 */
#include "Runyard/engine/state/AppError.h"

namespace runyard {

QString AppError::errorDescription() const {
    switch (kind_) {
    case Kind::databaseError:
        return QStringLiteral("Database Error: ") + message_;
    case Kind::processStartFailed:
        return QStringLiteral("Failed to Start: ") + message_;
    case Kind::storageError:
        return QStringLiteral("Storage Error: ") + message_;
    case Kind::workingDirectoryInvalid:
        return QStringLiteral("Invalid working directory: ") + message_;
    case Kind::restoreFailed:
        return QStringLiteral("Restore Failed: ") + message_;
    case Kind::exportFailed:
        return QStringLiteral("Export Failed: ") + message_;
    }
    return message_;
}

} // namespace runyard
