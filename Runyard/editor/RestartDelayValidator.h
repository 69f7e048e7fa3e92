#pragma once
// A whole number of seconds in the user's locale ("1,200", "-5"), anywhere in the signed 64-bit range.
#include <QValidator>
#include <optional>

namespace runyard::editor {

class RestartDelayValidator : public QValidator {
    Q_OBJECT
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;

    // The value of a text in the current locale; none when it is not a whole number in range.
    static std::optional<int64_t> parse(const QString& text);
    static QString format(int64_t value);
};

} // namespace runyard::editor
