#include "Runyard/engine/output/UrlDetector.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "Runyard/engine/output/AnsiPatterns.h"

namespace runyard {

namespace {

const QSet<QString>& ignoredFileNames() {
    static const QSet<QString> names = {
        "manifest.json",
        "manifest.webmanifest",
        "site.webmanifest",
        "browserconfig.xml",
        "robots.txt",
        "sitemap.xml",
        "sitemap_index.xml",
        "sitemap-index.xml",
        "humans.txt",
        "ads.txt",
        "app-ads.txt",
        "security.txt",
        "opensearch.xml",
        "apple-app-site-association",
        "assetlinks.json",
        "service-worker.js",
        "sw.js",
        "crossdomain.xml",
        "clientaccesspolicy.xml",
        "safari-pinned-tab.svg",
        "browserconfig.png",
    };
    return names;
}

const QRegularExpression& linkPattern() {
    static const QRegularExpression pattern = [] {
        QRegularExpression expression(QStringLiteral("https?://[^\\s<>\"'`\\]\\)}\\|,;]+"),
                                      QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::UseUnicodePropertiesOption);
        expression.optimize();
        return expression;
    }();
    return pattern;
}

} // namespace

std::vector<QUrl> UrlDetector::detect(const QString& line) {
    QString cleaned = line;
    if (cleaned.contains(QLatin1String("\x1b]"))) {
        if (const auto* osc = ansiOscPattern()) cleaned.remove(*osc);
    }
    if (cleaned.contains(QChar(0x1b))) {
        if (const auto* color = ansiColorPattern()) cleaned.remove(*color);
    }

    std::vector<QUrl> result;
    const QRegularExpression& pattern = linkPattern();
    if (!pattern.isValid()) return result;
    auto matches = pattern.globalMatch(cleaned);
    while (matches.hasNext()) {
        QString text = trimTrailingPunctuation(matches.next().captured(0));
        QUrl url(text, QUrl::StrictMode);
        if (!url.isValid()) url = QUrl(text, QUrl::TolerantMode);
        if (!url.isValid() || url.scheme().isEmpty()) continue;
        if (isIgnoredURL(url)) continue;
        result.push_back(url);
    }
    return result;
}

bool UrlDetector::isIgnoredURL(const QUrl& url) {
    const QString path = url.path().toLower();
    if (path.isEmpty() || path == QLatin1String("/")) return false;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QLatin1String(".well-known"))) return true;
    if (parts.isEmpty()) return false;
    const QString& last = parts.last();
    if (ignoredFileNames().contains(last)) return true;
    for (const char* prefix : {"favicon.", "favicon-", "apple-touch-icon", "android-chrome-", "mstile-"})
        if (last.startsWith(QLatin1String(prefix))) return true;
    return false;
}

QString UrlDetector::trimTrailingPunctuation(const QString& text) {
    static const QString punctuation = QStringLiteral(".,:;!?");
    qsizetype end = text.size();
    while (end > 0 && punctuation.contains(text.at(end - 1)))
        --end;
    return text.left(end);
}

} // namespace runyard
