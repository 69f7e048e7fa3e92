// libcurl opened on first use: the table resolves every entry point, and each kind of option argument
// reaches the library intact through it.
#include <string>

#include <gtest/gtest.h>

#include "runyard-cli/probes/CurlLibrary.h"
#include "tests/support/TempEnvironment.h"

namespace {

// libcurl may deliver a body in several pieces, so each is appended. The return value must equal
// the number of bytes handed in; any other makes the transfer fail with a write error.
size_t collect(char* data, size_t size, size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

TEST(CliCurlLibrary, ForwardsOptionsOfEveryKind) {
    runyard::test::TempEnvironment env;
    auto file = runyard::test::writeFile(env.root() / "page.txt", "hello from a file");
    const runyard::cli::CurlFunctions* lib = runyard::cli::curlLibrary();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(runyard::cli::curlLibrary(), lib); // opened once
    CURL* curl = lib->easy_init();
    ASSERT_NE(curl, nullptr);
    std::string body;
    // A file URL runs a complete transfer without a server or a network.
    std::string url = "file://" + file.string();
    EXPECT_EQ(lib->easy_setopt(curl, CURLOPT_URL, url.c_str()), CURLE_OK);                       // pointer
    EXPECT_EQ(lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L), CURLE_OK);                           // long
    EXPECT_EQ(lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect), CURLE_OK);                // function
    // Arrives as the sink argument of collect, which casts it back to a string; the two options
    // have to be set together.
    EXPECT_EQ(lib->easy_setopt(curl, CURLOPT_WRITEDATA, &body), CURLE_OK);                       // pointer
    // 2^40 does not fit in 32 bits, so this argument needs the full width of curl_off_t.
    EXPECT_EQ(lib->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(1) << 40), CURLE_OK); // off_t
    EXPECT_EQ(lib->easy_perform(curl), CURLE_OK);
    EXPECT_EQ(body, "hello from a file");
    curl_off_t size = 0;
    EXPECT_EQ(lib->easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &size), CURLE_OK);
    // The length of "hello from a file" in bytes.
    EXPECT_EQ(size, 17);
    lib->easy_cleanup(curl);

    CURLU* parsed = lib->url();
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(lib->url_set(parsed, CURLUPART_URL, "https://example.test:8443/a?b=1", 0), CURLUE_OK);
    char* port = nullptr;
    ASSERT_EQ(lib->url_get(parsed, CURLUPART_PORT, &port, 0), CURLUE_OK);
    EXPECT_STREQ(port, "8443");
    // The port text was allocated by libcurl for the caller and must go back through the library's
    // own free.
    lib->free(port);
    lib->url_cleanup(parsed);
}

} // namespace
