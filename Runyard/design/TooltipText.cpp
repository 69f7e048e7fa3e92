#include "Runyard/design/TooltipText.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>

namespace runyard::design {

namespace {

// Breaks one paragraph into lines no wider than `width`.
QStringList wrapParagraph(const QString& paragraph, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    auto flushWord = [&](QString word) {
        // A word wider than a line is cut where it reaches the edge.
        while (metrics.horizontalAdvance(word) > width && word.size() > 1) {
            int fit = 1;
            while (fit < word.size() && metrics.horizontalAdvance(word.left(fit + 1)) <= width)
                ++fit;
            lines << word.left(fit);
            word = word.mid(fit);
        }
        line = word;
    };
    for (const QString& word : paragraph.split(QLatin1Char(' '))) {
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
    return lines;
}

} // namespace

QString wrappedTooltip(const QString& plain, int width) {
    if (plain.isEmpty()) return {};
    const QFontMetrics metrics(QToolTip::font());
    // A short plain line is its own tooltip.
    if (!plain.contains(QLatin1Char('\n')) && !Qt::mightBeRichText(plain) && metrics.horizontalAdvance(plain) <= width)
        return plain;
    QStringList lines;
    for (const QString& paragraph : plain.split(QLatin1Char('\n')))
        lines << wrapParagraph(paragraph, metrics, width);
    QStringList escaped;
    for (const QString& line : lines)
        escaped << line.toHtmlEscaped();
    // Pre-formatted, so the tooltip keeps these lines and adds no breaks of its own.
    return QStringLiteral("<p style=\"white-space:pre\">") + escaped.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

} // namespace runyard::design
