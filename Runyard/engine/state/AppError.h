#pragma once
// The app's user-facing error: one case per kind of failure, each carrying a message.
#include <QString>

namespace runyard {

class AppError {
  public:
    enum class Kind {
        databaseError,
        processStartFailed,
        storageError,
        workingDirectoryInvalid,
        restoreFailed,
        exportFailed
    };

    AppError(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}
    static AppError databaseError(QString m) { return {Kind::databaseError, std::move(m)}; }
    static AppError processStartFailed(QString m) { return {Kind::processStartFailed, std::move(m)}; }
    static AppError storageError(QString m) { return {Kind::storageError, std::move(m)}; }
    static AppError workingDirectoryInvalid(QString m) {
        return {Kind::workingDirectoryInvalid, std::move(m)};
    }
    static AppError restoreFailed(QString m) { return {Kind::restoreFailed, std::move(m)}; }
    static AppError exportFailed(QString m) { return {Kind::exportFailed, std::move(m)}; }

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }
    // The prefix of the kind followed by the message.
    QString errorDescription() const;
    // Two errors with the same description are the same alert.
    QString id() const { return errorDescription(); }

    bool operator==(const AppError&) const = default;

  private:
    Kind kind_;
    QString message_;
};

} // namespace runyard
