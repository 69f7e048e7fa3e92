/*
 * Bounds text before any layout by cutting it to a number of UTF-16 units, so the cost of
 * measuring stops growing with its length.
 */
#include "Runyard/design/LongText.h"

namespace runyard::design {

QString measuredLine(const QString& text, int limit) {
    if (text.size() <= limit) return text;
    qsizetype kept = limit;
    if (kept > 0 && text.at(kept - 1).isHighSurrogate()) --kept;
    return text.left(kept) + QChar(0x2026);
}

QString measuredEnds(const QString& text, int limit) {
    if (text.size() <= limit) return text;
    qsizetype head = limit / 2, tail = limit - head;
    if (head > 0 && text.at(head - 1).isHighSurrogate()) --head;
    // With limit 5 the head is 2 and the tail 3; a tail starting on the second half of a pair
    // drops that half.
    if (text.at(text.size() - tail).isLowSurrogate()) --tail;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

QString elidedLine(const QFontMetrics& metrics, const QString& text, int width) {
    return metrics.elidedText(measuredLine(text), Qt::ElideRight, width);
}

} // namespace runyard::design
