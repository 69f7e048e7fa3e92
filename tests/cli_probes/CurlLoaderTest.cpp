// libcurl opened on first use: each kind of option argument reaches the library intact.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <gtest/gtest.h>

#include "tests/support/TempEnvironment.h"

namespace {

// Returning the full byte count tells libcurl that the piece was taken; a different count would
// end the transfer with an error.
size_t collect(char* data, size_t size, size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

TEST(CliCurlLoader, ForwardsOptionsOfEveryKind) {
    runyard::test::TempEnvironment env;
    auto file = runyard::test::writeFile(env.root() / "page.txt", "hello from a file");
    // Global set-up comes before the first handle is made.
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    std::string body;
    std::string url = "file://" + file.string();
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()), CURLE_OK);                       // pointer
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L), CURLE_OK);                           // long
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect), CURLE_OK);                // function
    // body must outlive the transfer, because libcurl keeps only its address and passes it to
    // collect.
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body), CURLE_OK);                       // pointer
    // A value above the 32-bit range, passed as curl_off_t because the options are variadic and
    // the compiler converts nothing to the expected type.
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(1) << 40), CURLE_OK); // off_t
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    EXPECT_EQ(body, "hello from a file");
    curl_off_t size = 0;
    // The size belongs to the handle's last transfer, so it is read before the handle is cleaned
    // up.
    EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &size), CURLE_OK);
    EXPECT_EQ(size, 17);
    curl_easy_cleanup(curl);

    CURLU* parsed = curl_url();
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(curl_url_set(parsed, CURLUPART_URL, "https://example.test:8443/a?b=1", 0), CURLUE_OK);
    char* port = nullptr;
    ASSERT_EQ(curl_url_get(parsed, CURLUPART_PORT, &port, 0), CURLUE_OK);
    EXPECT_STREQ(port, "8443");
    // url_get hands over a newly allocated string, separate from the parsed URL, so each is
    // released on its own.
    curl_free(port);
    curl_url_cleanup(parsed);
}

} // namespace
