/*
 * Turns a custom terminal's argument template into a ready argument list. Splitting comes first
 * and replacement second, so the folder "/a b" put in for {dir} stays one argument without any
 * quoting in the template. Neither function keeps state between calls or reports a malformed
 * template as an error.
 */
#include "Runyard/integrations/TerminalArguments.h"

namespace runyard::terminal {

QStringList splitArguments(const QString& text) {
    QStringList arguments;
    QString current;
    // Tells an empty word from no word: "" sets it while current stays empty, so one empty
    // argument is added; a run of spaces adds none.
    bool started = false;
    bool escaped = false;
    QChar quote; // null: outside quotes
    for (QChar c : text) {
        if (escaped) {
            current += c;
            escaped = false;
        } else if (c == u'\\' && quote != u'\'') {
            escaped = true;
            started = true;
        } else if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                current += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            started = true;
        } else if (c.isSpace()) {
            if (started) {
                arguments << current;
                current.clear();
                started = false;
            }
        } else {
            current += c;
            started = true;
        }
    }
    if (started) arguments << current;
    return arguments;
}

QStringList expandArguments(const QString& argumentTemplate, const QString& directory,
                            const std::optional<QString>& scriptPath, const QString& shell) {
    static const QString dirToken = QStringLiteral("{dir}");
    static const QString scriptToken = QStringLiteral("{script}");
    static const QString shellToken = QStringLiteral("{shell}");
    const QString script = scriptPath.value_or(QString());
    QStringList expanded;
    for (const QString& word : splitArguments(argumentTemplate)) {
        QString out;
        // The index moves by the token's length in the template, not by the value's: "{dir}/x"
        // with /tmp gives "/tmp/x". Braces that match no token are copied as they stand.
        for (qsizetype i = 0; i < word.size();) {
            QStringView rest = QStringView(word).mid(i);
            if (rest.startsWith(dirToken)) {
                out += directory;
                i += dirToken.size();
            } else if (rest.startsWith(scriptToken)) {
                out += script;
                i += scriptToken.size();
            } else if (rest.startsWith(shellToken)) {
                out += shell;
                i += shellToken.size();
            } else {
                out += word[i++];
            }
        }
        expanded << out;
    }
    return expanded;
}

} // namespace runyard::terminal
