// Links found in output lines: escapes, trailing punctuation and resource files left out.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QRegularExpression>

#include "Runyard/engine/output/OutputLinkDetector.h"
#include "Runyard/engine/output/UrlDetector.h"

namespace runyard {
namespace {

TEST(UrlDetector, FindsLinksWithoutEscapesPunctuationOrResourceFiles) {
    // Gives the links as plain strings in the order found, repeats included, so a failed
    // comparison prints readably.
    auto texts = [](const QString& line) {
        std::vector<std::string> result;
        for (const auto& url : UrlDetector::detect(line))
            result.push_back(url.toString().toStdString());
        return result;
    };
    using Links = std::vector<std::string>;
    EXPECT_EQ(texts("\x1b[32mhttp://localhost:3000/\x1b[0m ready"), Links{"http://localhost:3000/"});
    // Only the visible text counts: the hyperlink's target is part of the escape sequence and is
    // not offered.
    EXPECT_EQ(texts("\x1b]8;;http://hidden.example.com\x1b\\click\x1b]8;;\x1b\\ at https://a.example.com"),
              Links{"https://a.example.com"});
    EXPECT_EQ(texts("See http://example.com/docs."), Links{"http://example.com/docs"});
    // Scheme and host are lowered, and the bracket and "?!" around the links are left out.
    EXPECT_EQ(texts("(http://example.com/x) and HTTP://EXAMPLE.COM/y?!"),
              (Links{"http://example.com/x", "http://example.com/y"}));
    EXPECT_EQ(texts("http://a.com http://a.com"), (Links{"http://a.com", "http://a.com"}));
    for (const char* ignored :
         {"http://x.com/favicon.ico", "http://x.com/favicon-32x32.png", "http://x.com/ROBOTS.TXT",
          "http://x.com/manifest.json", "http://x.com/apple-touch-icon-precomposed.png",
          "http://x.com/.well-known/thing"})
        EXPECT_TRUE(texts(ignored).empty()) << ignored;
    // A resource name is ignored only where it ends the path.
    EXPECT_EQ(texts("http://x.com/robots.txt/extra"), Links{"http://x.com/robots.txt/extra"});
    EXPECT_EQ(texts("http://x.com/"), Links{"http://x.com/"});
    // A title command ended by BEL goes, and the link after it is found.
    EXPECT_EQ(texts("\x1b]0;title\x07http://x.test/a \x1b[2Kb"), Links{"http://x.test/a"});
}

// The header's links are the ones the output underlines, as written there.
TEST(UrlDetector, OffersExactlyTheWebLinksTheOutputDraws) {
    // The backslashes are doubled, so the texts hold a written \n and \e, as source code printed
    // to a terminal would, not the control characters.
    for (const char* text : {"open http://x.test/a\\n now", "printf \"https://x.test/b\\e[0m\"",
                             "(see http://x.test/c) and www.x.test and ops@x.test", "http://x.test/d|tee, https://x.test/e;"}) {
        const QString line = QString::fromUtf8(text);
        std::vector<QString> drawn;
        for (const OutputLink& link : OutputLinkDetector::detect(line))
            if (line.mid(link.start, 4) == "http") drawn.push_back(link.url.toString());
        std::vector<QString> offered;
        for (const QUrl& url : UrlDetector::detect(line))
            offered.push_back(url.toString());
        // Order and repeats must agree as well as the links themselves.
        EXPECT_EQ(offered, drawn) << text;
        // %5C is an encoded backslash, the sign of a link that ran on into the written escape.
        for (const QString& url : offered)
            EXPECT_FALSE(url.contains("%5C", Qt::CaseInsensitive)) << text;
    }
    // Names the expected link outright, since the loop above would also pass if both detectors
    // found nothing.
    EXPECT_EQ(UrlDetector::detect("open http://x.test/a\\n now"), std::vector<QUrl>{QUrl("http://x.test/a")});
}

} // namespace
} // namespace runyard
