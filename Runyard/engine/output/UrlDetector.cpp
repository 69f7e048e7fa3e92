/*
 * Strips the escape sequences from a line, takes the links OutputLinkDetector finds in it, and
 * keeps those written out as http or https that do not point at a resource file. Link positions
 * refer to the stripped text, so that is also the text looked up here.
 */
#include "Runyard/engine/output/UrlDetector.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "Runyard/engine/output/AnsiEscapes.h"
#include "Runyard/engine/output/OutputLinkDetector.h"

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

} // namespace

std::vector<QUrl> UrlDetector::detect(const QString& line) {
    const QString cleaned = ansi::plainText(line);

    // The same links the output view underlines; of them the http and https addresses as written.
    std::vector<QUrl> result;
    for (const OutputLink& link : OutputLinkDetector::detect(cleaned)) {
        if (!cleaned.mid(link.start, 4).startsWith(QLatin1String("http"), Qt::CaseInsensitive)) continue;
        const QString scheme = link.url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) continue;
        if (isIgnoredURL(link.url)) continue;
        result.push_back(link.url);
    }
    return result;
}

// Looks at the path alone, in lower case, so "/Robots.TXT?v=2" is ignored like "/robots.txt". An
// address with no path is kept.
bool UrlDetector::isIgnoredURL(const QUrl& url) {
    const QString path = url.path().toLower();
    if (path.isEmpty() || path == QLatin1String("/")) return false;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QLatin1String(".well-known"))) return true;
    // A path of slashes only, such as "//", leaves no parts, and last() needs at least one.
    if (parts.isEmpty()) return false;
    const QString& last = parts.last();
    if (ignoredFileNames().contains(last)) return true;
    // These names carry sizes or extensions, as in "favicon-32x32.png", so the beginning is
    // compared.
    for (const char* prefix : {"favicon.", "favicon-", "apple-touch-icon", "android-chrome-", "mstile-"})
        if (last.startsWith(QLatin1String(prefix))) return true;
    return false;
}

} // namespace runyard
