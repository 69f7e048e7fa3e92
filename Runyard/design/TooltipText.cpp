#include "Runyard/design/TooltipText.h"

#include <algorithm>

#include <QFontMetrics>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>

#include "Runyard/design/LongText.h"

namespace runyard::design {

namespace {

// How many leading characters of `word` fit `width` (at least one, all when the whole word fits): found
// by doubling and then halving, so a line costs a few measurements of about its own length, however long
// the word is.
qsizetype fittingPrefix(const QString& word, const QFontMetrics& metrics, int width) {
    const auto fits = [&](qsizetype n) { return metrics.horizontalAdvance(word.left(n)) <= width; };
    qsizetype low = 1, high = 2; // low fits (or is the one character a line must take); high is to be tried
    while (high < word.size() && fits(high)) {
        low = high;
        high *= 2;
    }
    high = std::min(high, word.size());
    if (fits(high)) return high;
    while (high - low > 1) {
        const qsizetype middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

// Breaks one paragraph into lines no wider than `width`, adding them to `lines`; stops once it holds
// more than `most`.
void wrapParagraph(const QString& paragraph, const QFontMetrics& metrics, int width, QStringList& lines, int most) {
    QString line;
    auto flushWord = [&](QString word) {
        // A word wider than a line is cut where it reaches the edge.
        while (word.size() > 1 && lines.size() <= most) {
            const qsizetype fit = fittingPrefix(word, metrics, width);
            if (fit == word.size()) break;
            lines << word.left(fit);
            word = word.mid(fit);
        }
        line = word;
    };
    for (const QString& word : paragraph.split(QLatin1Char(' '))) {
        if (lines.size() > most) return;
        if (line.isEmpty()) {
            flushWord(word);
            continue;
        }
        const QString candidate = line + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(candidate) <= width) {
            line = candidate;
        } else {
            lines << line;
            flushWord(word);
        }
    }
    lines << line;
}

} // namespace

QString wrappedTooltip(const QString& plain, int width) {
    if (plain.isEmpty()) return {};
    const QFontMetrics metrics(QToolTip::font());
    const QString text = measuredLine(plain, longestTooltipText);
    // A short plain line is its own tooltip.
    if (!text.contains(QLatin1Char('\n')) && !Qt::mightBeRichText(text) && metrics.horizontalAdvance(text) <= width)
        return text;
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (lines.size() > longestTooltipLines) break;
        wrapParagraph(paragraph, metrics, width, lines, longestTooltipLines);
    }
    // A text with more lines shows the first ones, the last of them ending in "…".
    if (lines.size() > longestTooltipLines) {
        lines.resize(longestTooltipLines);
        lines.back() += QChar(0x2026);
    }
    QStringList escaped;
    for (const QString& line : lines)
        escaped << line.toHtmlEscaped();
    // Pre-formatted, so the tooltip keeps these lines and adds no breaks of its own.
    return QStringLiteral("<p style=\"white-space:pre\">") + escaped.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

} // namespace runyard::design
