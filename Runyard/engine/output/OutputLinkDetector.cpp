#include "Runyard/engine/output/OutputLinkDetector.h"

#include <QRegularExpression>

namespace runyard::OutputLinkDetector {

namespace {

// A scheme and the rest of the address; a "www." address; an e-mail address. The scheme is any
// word followed by "://", so that "ftp://host" is one candidate (and then refused) rather than a
// "host" e-mail fragment or a partial match. An address ends at white space, angle brackets, quotes
// and backslashes: no address holds a backslash, and a command line's "\e[0m" or "\n" right after
// a link is not part of it.
const QRegularExpression& candidatePattern() {
    static const QRegularExpression pattern = [] {
        QRegularExpression expression(
            QStringLiteral("(?<scheme>\\b[A-Za-z][A-Za-z0-9+.-]*://[^\\s<>\"'`\\\\]+)"
                           "|(?<www>\\bwww\\.[^\\s<>\"'`\\\\]+)"
                           "|(?<mail>\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}\\b)"),
            QRegularExpression::CaseInsensitiveOption);
        expression.optimize();
        return expression;
    }();
    return pattern;
}

// Drops punctuation that ends a sentence rather than the address, and closing brackets that have
// no opening partner inside the address.
int trimmedLength(QStringView text) {
    int length = int(text.size());
    for (;;) {
        if (length == 0) return 0;
        const QChar last = text[length - 1];
        if (QStringView(u".,:;!?").contains(last)) {
            --length;
            continue;
        }
        const char16_t open = last == u')' ? u'(' : last == u']' ? u'[' : last == u'}' ? u'{' : 0;
        if (open) {
            const QStringView body = text.first(length);
            if (body.count(QChar(open)) < body.count(last)) {
                --length;
                continue;
            }
        }
        return length;
    }
}

} // namespace

bool isOpenableScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

std::vector<OutputLink> detect(QStringView plain) {
    std::vector<OutputLink> links;
    if (!plain.contains(u"://") && !plain.contains(u"www.", Qt::CaseInsensitive) && !plain.contains(u'@'))
        return links;
    const QString line = plain.toString();
    auto matches = candidatePattern().globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString kind;
        for (const char* name : {"scheme", "www", "mail"})
            if (match.hasCaptured(QString::fromLatin1(name))) kind = QString::fromLatin1(name);
        const int start = int(match.capturedStart());
        const int length = trimmedLength(match.capturedView());
        if (length == 0) continue;
        const QString text = plain.mid(start, length).toString();
        QUrl url;
        if (kind == QLatin1String("scheme")) url = QUrl(text, QUrl::TolerantMode);
        else if (kind == QLatin1String("www")) url = QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode);
        else url = QUrl(QStringLiteral("mailto:") + text, QUrl::TolerantMode);
        if (!url.isValid() || !isOpenableScheme(url)) continue;
        if (kind != QLatin1String("mail") && url.host().isEmpty()) continue;
        links.push_back({start, length, url});
    }
    return links;
}

} // namespace runyard::OutputLinkDetector
