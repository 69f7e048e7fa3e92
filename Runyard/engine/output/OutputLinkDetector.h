#pragma once
// Finds the links of one displayed output line: web addresses with a scheme, addresses that start
// with "www.", and e-mail addresses. Only http, https and mailto links are ever reported, so nothing
// else is drawn as a link or opened. Pure; safe on any thread. The engine's detected links
// (UrlDetector) are taken from the same detection.
#include <QString>
#include <QStringView>
#include <QUrl>
#include <vector>

namespace runyard {

struct OutputLink {
    int start = 0;  // in UTF-16 code units of the line
    int length = 0;
    QUrl url;
    bool operator==(const OutputLink&) const = default;
};

namespace OutputLinkDetector {

// True for the schemes the view opens: http, https, mailto.
bool isOpenableScheme(const QUrl& url);

// The links of `plain` (a line without escape sequences), in order. Lines without "://", "www."
// or "@" are not searched.
std::vector<OutputLink> detect(QStringView plain);

} // namespace OutputLinkDetector

} // namespace runyard
