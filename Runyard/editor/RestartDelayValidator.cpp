#include "Runyard/editor/RestartDelayValidator.h"

#include <QLocale>

namespace runyard::editor {

std::optional<int64_t> RestartDelayValidator::parse(const QString& text) {
    bool ok = false;
    const qlonglong value = QLocale().toLongLong(text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return int64_t(value);
}

QString RestartDelayValidator::format(int64_t value) { return QLocale().toString(qlonglong(value)); }

QValidator::State RestartDelayValidator::validate(QString& input, int&) const {
    const QString text = input.trimmed();
    if (text.isEmpty() || text == QLocale().negativeSign() || text == u"-") return Intermediate;
    if (parse(text)) return Acceptable;
    // A group separator typed where the locale would not put one yet is still on its way.
    QString bare = text;
    bare.remove(QLocale().groupSeparator());
    if (parse(bare)) return Intermediate;
    return Invalid;
}

} // namespace runyard::editor
