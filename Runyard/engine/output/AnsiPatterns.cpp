/*
 * Compiles the two escape patterns on first use and hands out shared pointers to them.
 */
#include "Runyard/engine/output/AnsiPatterns.h"

#include <QRegularExpression>

namespace runyard {

namespace {
// The caller keeps the result in a static and never deletes it, so the pointer stays valid for the
// whole run; a failed compile stays null and is not retried.
const QRegularExpression* compileOnce(const QString& pattern) {
    auto* expression = new QRegularExpression(pattern);
    if (!expression->isValid()) {
        delete expression;
        return nullptr;
    }
    expression->optimize();
    return expression;
}
} // namespace

const QRegularExpression* ansiColorPattern() {
    static const QRegularExpression* pattern = compileOnce(QStringLiteral("\x1b\\[((?:\\d+;)*\\d*)m"));
    return pattern;
}

const QRegularExpression* ansiOscPattern() {
    static const QRegularExpression* pattern =
        compileOnce(QStringLiteral("\x1b\\][^\x07\x1b]*(?:\x07|\x1b\\\\|$)"));
    return pattern;
}

} // namespace runyard
