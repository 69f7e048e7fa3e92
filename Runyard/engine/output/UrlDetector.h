#pragma once
// Finds the http and https links of one output line, without escape sequences, trailing punctuation
// or the resource files that servers announce but nobody opens (manifests, robots files, icons).
// The links are those the output view draws (OutputLinkDetector), so the header never offers an
// address that differs from the underlined one.
#include <QString>
#include <QUrl>
#include <vector>

namespace runyard {

class UrlDetector {
  public:
    // The links in the order they occur; duplicates are possible.
    static std::vector<QUrl> detect(const QString& line);
    static bool isIgnoredURL(const QUrl& url);
};

} // namespace runyard
