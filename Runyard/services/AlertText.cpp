#include "Runyard/services/AlertText.h"

#include <QFontMetrics>
#include <QStringList>

namespace runyard::ui {

namespace {

// A word wider than a line, cut after its slashes into pieces that fit (a piece without a slash that
// is still too wide stays whole).
QStringList splitLongWord(const QString& word, const QFontMetrics& metrics, int width) {
    QStringList pieces;
    QString current;
    int start = 0;
    while (start < word.size()) {
        int slash = word.indexOf(QLatin1Char('/'), start);
        // The next unbreakable part: up to and including the next slash, or the rest.
        const int end = slash < 0 ? int(word.size()) : slash + 1;
        const QString part = word.mid(start, end - start);
        if (!current.isEmpty() && metrics.horizontalAdvance(current + part) > width) {
            pieces << current;
            current.clear();
        }
        current += part;
        start = end;
    }
    if (!current.isEmpty()) pieces << current;
    return pieces;
}

QString wrapParagraph(const QString& paragraph, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    const QStringList words = paragraph.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        const QString candidate = line.isEmpty() && i == 0 ? word : line + QLatin1Char(' ') + word;
        if (i == 0 || metrics.horizontalAdvance(candidate) <= width) {
            line = candidate;
        } else {
            lines << line;
            line = word;
        }
        if (metrics.horizontalAdvance(line) > width && line == word && word.contains(QLatin1Char('/'))) {
            QStringList pieces = splitLongWord(word, metrics, width);
            line = pieces.takeLast();
            lines << pieces;
        }
    }
    lines << line;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString wrapAlertText(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (QString& paragraph : paragraphs) paragraph = wrapParagraph(paragraph, metrics, width);
    return paragraphs.join(QLatin1Char('\n'));
}

} // namespace runyard::ui
