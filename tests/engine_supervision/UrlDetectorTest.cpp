// Links found in output lines: escapes, trailing punctuation and resource files left out.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QRegularExpression>

#include "Runyard/engine/output/AnsiPatterns.h"
#include "Runyard/engine/output/UrlDetector.h"

namespace runyard {
namespace {

TEST(UrlDetector, FindsLinksWithoutEscapesPunctuationOrResourceFiles) {
    auto texts = [](const QString& line) {
        std::vector<std::string> result;
        for (const auto& url : UrlDetector::detect(line))
            result.push_back(url.toString().toStdString());
        return result;
    };
    using Links = std::vector<std::string>;
    EXPECT_EQ(texts("\x1b[32mhttp://localhost:3000/\x1b[0m ready"), Links{"http://localhost:3000/"});
    EXPECT_EQ(texts("\x1b]8;;http://hidden.example.com\x1b\\click\x1b]8;;\x1b\\ at https://a.example.com"),
              Links{"https://a.example.com"});
    EXPECT_EQ(texts("See http://example.com/docs."), Links{"http://example.com/docs"});
    EXPECT_EQ(texts("(http://example.com/x) and HTTP://EXAMPLE.COM/y?!"),
              (Links{"http://example.com/x", "http://example.com/y"}));
    EXPECT_EQ(texts("http://a.com http://a.com"), (Links{"http://a.com", "http://a.com"}));
    for (const char* ignored :
         {"http://x.com/favicon.ico", "http://x.com/favicon-32x32.png", "http://x.com/ROBOTS.TXT",
          "http://x.com/manifest.json", "http://x.com/apple-touch-icon-precomposed.png",
          "http://x.com/.well-known/thing"})
        EXPECT_TRUE(texts(ignored).empty()) << ignored;
    EXPECT_EQ(texts("http://x.com/robots.txt/extra"), Links{"http://x.com/robots.txt/extra"});
    EXPECT_EQ(texts("http://x.com/"), Links{"http://x.com/"});
    EXPECT_EQ(UrlDetector::trimTrailingPunctuation("abc.,:;!?"), QString("abc"));
    ASSERT_NE(ansiColorPattern(), nullptr);
    ASSERT_NE(ansiOscPattern(), nullptr);
}

} // namespace
} // namespace runyard
