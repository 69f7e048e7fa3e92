/*
 * Finds and strips two kinds of escape sequence by scanning from one ESC to the next. plainText
 * takes operating-system commands out first, as forEachColorSequence expects, then joins the
 * stretches between colour sequences. End positions are one past the sequence, and -1 means the
 * ESC is ordinary text.
 */
#include "Runyard/engine/output/AnsiEscapes.h"

namespace runyard::ansi {

namespace {

constexpr QChar bell(u'\x07');

bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The end of the operating-system command that starts with ESC "]" at `at`, or -1 when it is ended
// by an ESC that does not start ESC "\".
qsizetype oscEnd(QStringView text, qsizetype at) {
    const qsizetype n = text.size();
    qsizetype p = at + 2;
    while (p < n && text[p] != bell && text[p] != escape)
        ++p;
    if (p == n) return n;
    if (text[p] == bell) return p + 1;
    // An ESC that is the very last character has no backslash after it, so the command is left in
    // the text.
    if (p + 1 < n && text[p + 1] == u'\\') return p + 2;
    return -1;
}

} // namespace

qsizetype colorSequenceEnd(QStringView text, qsizetype at) {
    const qsizetype n = text.size();
    if (at + 1 >= n || text[at + 1] != u'[') return -1;
    qsizetype p = at + 2;
    for (;;) {
        const qsizetype digitsStart = p;
        while (p < n && isAsciiDigit(text[p]))
            ++p;
        // A ";" counts only after a digit: ESC "[1;31m" at 0 ends at 7 and ESC "[m" at 3, but ESC
        // "[;m" gives -1.
        if (p < n && text[p] == u';' && p > digitsStart) {
            ++p;
            continue;
        }
        break;
    }
    return p < n && text[p] == u'm' ? p + 1 : -1;
}

bool hasOsc(QStringView text) {
    for (qsizetype i = text.indexOf(escape); i >= 0 && i + 1 < text.size(); i = text.indexOf(escape, i + 1))
        if (text[i + 1] == u']') return true;
    return false;
}

QString removeOsc(QStringView text) {
    QString result;
    qsizetype copied = 0;
    for (qsizetype i = text.indexOf(escape); i >= 0 && i + 1 < text.size(); i = text.indexOf(escape, i + 1)) {
        if (text[i + 1] != u']') continue;
        const qsizetype end = oscEnd(text, i);
        // The search goes on at the next ESC, which may start a command of its own.
        if (end < 0) continue;
        result.append(text.mid(copied, i - copied));
        copied = end;
        // The loop searches from i + 1, which is then the first character after the command.
        i = end - 1;
        if (end >= text.size()) break;
    }
    // A removed command ends at 2 or later, so 0 means that nothing was removed.
    if (copied == 0) return text.toString();
    result.append(text.mid(copied));
    return result;
}

QString plainText(QStringView line) {
    // Declared out here because text may view it until the end of the function.
    QString withoutOsc;
    QStringView text = line;
    if (hasOsc(line)) {
        withoutOsc = removeOsc(line);
        text = withoutOsc;
    }
    if (!text.contains(escape)) return text.toString();
    QString plain;
    plain.reserve(text.size());
    forEachColorSequence(
        text, [&](qsizetype start, qsizetype length) { plain.append(text.mid(start, length)); },
        [](QStringView) {});
    return plain;
}

} // namespace runyard::ansi
