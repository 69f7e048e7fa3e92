// Readiness probes: status lines, URL schemes, and plain HTTP against loopback servers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "runyard-cli/probes/ReadinessProbes.h"

namespace runyard::cli {
namespace {

TEST(ReadinessProbes, StatusLines) {
    for (const char* ready : {"HTTP/1.1 200 OK\r\n", "HTTP/1.0 302 Found\r\n", "http/1.1 204 No Content"})
        EXPECT_TRUE(statusLineIsReady(ready)) << ready;
    // Codes below 200 and from 400 up are not ready. The line with a bare 200 fails as well: it
    // differs from the accepted ones in having no space after the code.
    for (const char* notReady :
         {"HTTP/1.1 404 Not Found", "HTTP/1.1 500 Internal Server Error", "HTTP/1.1 199 Early",
          "HTTP/1.1 200\r\nContent-Length: 0", "HTTP/1.1 20", "SSH-2.0 200 x", "HTTP/1.1"})
        EXPECT_FALSE(statusLineIsReady(notReady)) << notReady;
}

TEST(ReadinessProbes, SchemesOfHttpValues) {
    EXPECT_EQ(urlScheme("http://127.0.0.1:5000"), "http");
    EXPECT_EQ(urlScheme("HTTPS://127.0.0.1"), "https");
    // Without "://" the value counts as http, even though a colon stands before the port.
    EXPECT_EQ(urlScheme("127.0.0.1:5000/health"), "http");
    EXPECT_EQ(urlScheme("ftp://127.0.0.1"), "ftp");
    EXPECT_FALSE(probeHTTP("ftp://127.0.0.1/", 200));
    // A readable local file must not pass for a server that is ready.
    EXPECT_FALSE(probeHTTP("file:///etc/passwd", 200));
}

// A loopback server that accepts connections and answers each with `answer` (or never, when empty).
class LoopbackServer {
  public:
    explicit LoopbackServer(std::string answer) : answer_(std::move(answer)) {
        // The address keeps port 0, so the kernel picks a free port at bind, and getsockname then
        // tells which. Listening starts before the thread does, so a client can connect as soon as
        // the constructor returns.
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 8);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                int client = accept(fd_, nullptr, nullptr);
                if (client < 0) break;
                char buffer[1024];
                // One read is enough for the short requests of these tests. A connection that
                // closes without sending leaves the earlier request in place.
                ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n > 0) request_.assign(buffer, static_cast<size_t>(n));
                if (!answer_.empty())
                    send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
                else
                    std::this_thread::sleep_for(std::chrono::seconds(3)); // hangs after accepting
                close(client);
            }
        });
    }
    // The flag is set first, so the thread leaves its loop after the client at hand. shutdown
    // wakes it if it is blocked in accept; without that, join could wait forever. With an empty
    // answer, join may also wait out the three-second sleep.
    ~LoopbackServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    std::string request() const { return request_; }

  private:
    std::string answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::string request_;
    std::thread thread_;
};

TEST(ReadinessProbes, PlainHttpOverASocket) {
    LoopbackServer ok("HTTP/1.1 204 No Content\r\n\r\n");
    std::string base = "http://127.0.0.1:" + std::to_string(ok.port());
    EXPECT_TRUE(probeHTTP(base + "/health?x=1#frag", 2000));
    // The query is sent but the fragment is not, as it has meaning only to the client. The server
    // stores the request before it answers, so it is there once the probe has succeeded.
    EXPECT_EQ(ok.request().substr(0, ok.request().find("\r\n\r\n") + 4),
              "GET /health?x=1 HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\nAccept: */*\r\n\r\n");
    EXPECT_TRUE(probeTCP("127.0.0.1", ok.port(), 500));

    LoopbackServer missing("HTTP/1.1 404 Not Found\r\n\r\n");
    EXPECT_FALSE(probeHTTP("http://127.0.0.1:" + std::to_string(missing.port()), 2000));
}

TEST(ReadinessProbes, AServerThatHangsAfterAcceptingIsNotReadyWithinTheReadTimeout) {
    LoopbackServer hanging("");
    auto start = std::chrono::steady_clock::now();
    // The server holds the connection for three seconds and then closes it without a byte, so the
    // 500 ms limit runs out first. The bound of 30 seconds catches only a probe that hardly ends
    // at all.
    EXPECT_FALSE(socketHTTPOk("127.0.0.1", hanging.port(), "/", 500));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Through libcurl (https) nothing is ready either: no TLS server there.
    EXPECT_FALSE(probeHTTP("https://127.0.0.1:" + std::to_string(hanging.port()), 500));
}

TEST(ReadinessProbes, ClosedPortIsNotReady) {
    int port;
    {
        // The inner scope destroys the server, leaving a port number on which nothing listens any
        // more.
        LoopbackServer temporary("x");
        port = temporary.port();
    }
    EXPECT_FALSE(probeTCP("127.0.0.1", port, 500));
    EXPECT_FALSE(probeHTTP("http://127.0.0.1:" + std::to_string(port), 500));
    EXPECT_FALSE(probeHTTP("not a url at all", 500));
}

} // namespace
} // namespace runyard::cli
