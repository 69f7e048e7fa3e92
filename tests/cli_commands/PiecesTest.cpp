// The tool's pieces that need no subprocess: uptime text, escape filtering, status lines, readiness
// probes against loopback servers, --since, ad-hoc names and start's argument vector.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "runyard-cli/supervision/ChildLauncher.h"
#include "runyard-cli/supervision/DetachedLauncher.h"
#include "runyard-cli/console/InstanceSummaries.h"
#include "runyard-cli/console/LogText.h"
#include "runyard-cli/commands/LogsCommand.h"
#include "runyard-cli/probes/ReadinessProbes.h"
#include "runyard-cli/commands/RunCommand.h"
#include "runyard-cli/commands/StartArguments.h"

namespace runyard::cli {
namespace {

// Calls the tool's building blocks directly in the test process. Text functions and argument
// builders are compared with fixed input and expected output. Readiness probes connect to a
// LoopbackServer, which answers from a thread of its own until its destructor stops it. The
// argument tests cover two steps of a background start: start options become a detached run, and a
// detached request becomes the manager's command line.
TEST(FormatUptime, Table) {
    // Values are cut, not rounded: 59.9 gives 59s, and 3659 gives 1h because the 59 seconds left
    // over are dropped. Zero minutes are left out, negative input gives 0s, and hours do not turn
    // into days, so 90000 / 3600 gives 25h.
    const std::pair<double, const char*> cases[] = {
        {-5, "0s"},   {0, "0s"},    {59.9, "59s"},  {60, "1m"},     {119, "1m"},    {3599, "59m"},
        {3600, "1h"}, {3659, "1h"}, {3660, "1h1m"}, {4199, "1h9m"}, {86400, "24h"}, {90000, "25h"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatUptime(seconds), text) << seconds;
}

// A title sequence ends at BEL or at ESC and a backslash, and both must go with it. A sequence cut
// off by the end of the text is dropped up to that end.
TEST(LogText, StripAnsiDropsEverySequence) {
    EXPECT_EQ(stripANSI("plain"), "plain");
    EXPECT_EQ(stripANSI("\x1b[31mred\x1b[0m"), "red");
    // The literal is split because \x07b would be read as one longer hex escape.
    EXPECT_EQ(stripANSI("a\x1b]0;title\x07"
                        "b"),
              "ab");
    EXPECT_EQ(stripANSI("a\x1b]0;title\x1b\\b"), "ab");
    EXPECT_EQ(stripANSI("a\x1b]0;ti\x1bxb"), "axb"); // an ESC inside ends the command; x is kept
    EXPECT_EQ(stripANSI("a\x1b(Bb"), "aBb");         // ESC and the next character only
    EXPECT_EQ(stripANSI("end\x1b"), "end");
    EXPECT_EQ(stripANSI("end\x1b[12"), "end");
}

// Unlike stripANSI, this lets sequences that set colours through unchanged, so captured output can
// keep its look without controlling the terminal in other ways.
TEST(LogText, TerminalKeepsOnlyColour) {
    EXPECT_EQ(keepColourSequencesOnly("\x1b[1;31mred\x1b[0m"), "\x1b[1;31mred\x1b[0m");
    EXPECT_EQ(keepColourSequencesOnly("\x1b[38:2:1:2:3mrgb"), "\x1b[38:2:1:2:3mrgb");
    // Title, clipboard, cursor movement, screen clearing and private modes are dropped.
    EXPECT_EQ(keepColourSequencesOnly("\x1b]0;pwned\x07ok"), "ok");
    EXPECT_EQ(keepColourSequencesOnly("\x1b]52;c;aGk=\x1b\\ok"), "ok");
    EXPECT_EQ(keepColourSequencesOnly("\x1b[2J\x1b[H\x1b[?25lok"), "ok");
    // Ending in "m" is not enough to be kept: the ">" makes this a private sequence.
    EXPECT_EQ(keepColourSequencesOnly("\x1b[>4;1mok"), "ok");
    // Bare control characters (bell, backspace) and C1 controls too; tabs stay.
    EXPECT_EQ(keepColourSequencesOnly("a\x07\x08\tb\xc2\x9b"
                                      "c"),
              "a\tbc");
    // In UTF-8 the é also has bytes above 0x7f, so the filter has to tell it from the C1 control
    // c2 9b and cannot just drop high bytes.
    EXPECT_EQ(keepColourSequencesOnly("café"), "café");
}

TEST(ReadinessProbes, StatusLines) {
    for (const char* ready : {"HTTP/1.1 200 OK\r\n", "HTTP/1.0 302 Found\r\n", "http/1.1 204 No Content"})
        EXPECT_TRUE(statusLineIsReady(ready)) << ready;
    // 199 lies just below the accepted codes, "20" is too short to be a code, and a 200 counts
    // only on a line that starts as HTTP.
    for (const char* notReady :
         {"HTTP/1.1 404 Not Found", "HTTP/1.1 500 Internal Server Error", "HTTP/1.1 199 Early",
          "HTTP/1.1 200\r\nContent-Length: 0", "HTTP/1.1 20", "SSH-2.0 200 x", "HTTP/1.1"})
        EXPECT_FALSE(statusLineIsReady(notReady)) << notReady;
}

// A value without a scheme counts as http, and the scheme is returned in lower case.
TEST(ReadinessProbes, SchemesOfHttpValues) {
    EXPECT_EQ(urlScheme("http://127.0.0.1:5000"), "http");
    EXPECT_EQ(urlScheme("HTTPS://127.0.0.1"), "https");
    EXPECT_EQ(urlScheme("127.0.0.1:5000/health"), "http");
    EXPECT_EQ(urlScheme("ftp://127.0.0.1"), "ftp");
    // Schemes other than http and https are not ready, even when they name a file that exists.
    EXPECT_FALSE(probeHTTP("ftp://127.0.0.1/", 200));
    EXPECT_FALSE(probeHTTP("file:///etc/passwd", 200));
}

// A loopback server that accepts connections and answers each with `answer` (or never, when empty).
class LoopbackServer {
  public:
    explicit LoopbackServer(std::string answer) : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one. getsockname
        // then reads which port it was, and tests need no fixed number.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Listening begins before the constructor returns, so a probe may connect at once even if
        // the thread has not reached accept yet.
        listen(fd_, 8);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                int client = accept(fd_, nullptr, nullptr);
                // accept fails once the destructor has shut the socket down, and that ends the
                // loop.
                if (client < 0) break;
                char buffer[1024];
                ssize_t n = recv(client, buffer, sizeof buffer, 0);
                // A client that sends nothing leaves the previous request in place.
                if (n > 0) request_.assign(buffer, static_cast<size_t>(n));
                // MSG_NOSIGNAL stops a client that has already gone from ending the whole test
                // process with SIGPIPE.
                if (!answer_.empty())
                    send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
                else
                    std::this_thread::sleep_for(std::chrono::seconds(3)); // hangs after accepting
                close(client);
            }
        });
    }
    // The shutdown wakes a thread blocked in accept, without which join would wait for ever. With
    // an empty answer, join may also have to sit out the three-second hold.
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
    // The query is part of the request, but the fragment "#frag" is not sent.
    EXPECT_TRUE(probeHTTP(base + "/health?x=1#frag", 2000));
    EXPECT_EQ(ok.request().substr(0, ok.request().find("\r\n\r\n") + 4),
              "GET /health?x=1 HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\nAccept: */*\r\n\r\n");
    EXPECT_TRUE(probeTCP("127.0.0.1", ok.port(), 500));

    // Here the port is open and the server answers, yet 404 makes it not ready. For probeHTTP a
    // connection alone is not enough.
    LoopbackServer missing("HTTP/1.1 404 Not Found\r\n\r\n");
    EXPECT_FALSE(probeHTTP("http://127.0.0.1:" + std::to_string(missing.port()), 2000));
}

// The empty answer makes the server hold the connection and send no byte, so no status line ever
// arrives. The 30-second bound is loose so that a slow machine does not fail the test.
TEST(ReadinessProbes, AServerThatHangsAfterAcceptingIsNotReadyWithinTheReadTimeout) {
    LoopbackServer hanging("");
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(socketHTTPOk("127.0.0.1", hanging.port(), "/", 500));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Through libcurl (https) nothing is ready either: no TLS server there.
    EXPECT_FALSE(probeHTTP("https://127.0.0.1:" + std::to_string(hanging.port()), 500));
}

TEST(ReadinessProbes, ClosedPortIsNotReady) {
    int port;
    {
        // The inner scope ends the server, which leaves a port number that was just in use but has
        // no listener any more.
        LoopbackServer temporary("x");
        port = temporary.port();
    }
    EXPECT_FALSE(probeTCP("127.0.0.1", port, 500));
    EXPECT_FALSE(probeHTTP("http://127.0.0.1:" + std::to_string(port), 500));
    EXPECT_FALSE(probeHTTP("not a url at all", 500));
}

TEST(LogsSince, DurationsNumbersAndDates) {
    auto now = platform::now();
    using std::chrono::seconds;
    EXPECT_EQ(parseSince(std::string("30s"), now), now - seconds(30));
    EXPECT_EQ(parseSince(std::string("1.5h"), now), now - seconds(5400));
    EXPECT_EQ(parseSince(std::string("90"), now), now - seconds(90));
    EXPECT_EQ(parseSince(std::string(" 2m\t"), now), now - seconds(120));
    EXPECT_EQ(parseSince(std::string("0s"), now), now);
    EXPECT_TRUE(parseSince(std::string("2025-03-01T14:05:09Z"), now).has_value());
    EXPECT_EQ(parseSince(std::string("1e30d"), now), platform::Timestamp{});
    // Refused are an upper-case unit, a sign, a space before the unit, a date without a time,
    // blank text and a unit without a number. "nan" needs care because C number parsing accepts
    // it.
    for (const char* bad : {"5M", "-5m", "5 m", "2025-03-01", "", "   ", "nan", "m"})
        EXPECT_FALSE(parseSince(std::string(bad), now).has_value()) << bad;
}

// The name is the last path part of the first word. A trailing slash is ignored, so "bin/server/"
// gives "server", but "/" alone stays "/". What env would start is not looked at.
TEST(RunPieces, AdHocNames) {
    EXPECT_EQ(adHocName("npm run dev"), "npm");
    EXPECT_EQ(adHocName("./bin/server --port 1"), "server");
    EXPECT_EQ(adHocName("/usr/bin/env python3"), "env");
    EXPECT_EQ(adHocName("bin/server/ x"), "server");
    EXPECT_EQ(adHocName("/ x"), "/");
    EXPECT_EQ(adHocName("   python3 app.py"), "python3");
}

// The time-out and settle values are passed on even when they were not set, and whole numbers keep
// a decimal: 30 becomes "30.0".
TEST(RunPieces, StartBecomesADetachedRun) {
    StartOptions options;
    options.slug = "web";
    options.restart = true;
    options.json = true;
    EXPECT_EQ(runArgumentsForStart(options),
              (std::vector<std::string>{"web", "--restart", "--json", "--detach", "--detach-timeout", "10.0",
                                        "--detach-settle", "0.75"}));
    StartOptions adHoc;
    adHoc.command = "sleep 1";
    adHoc.name = "nap";
    adHoc.timeout = 30;
    adHoc.settle = 0.5;
    EXPECT_EQ(runArgumentsForStart(adHoc),
              (std::vector<std::string>{"--command", "sleep 1", "--name", "nap", "--detach",
                                        "--detach-timeout", "30.0", "--detach-settle", "0.5"}));
    // The doubles are compared exactly, so being close to 0.81 is not enough.
    EXPECT_EQ(roundToHundredths(0.8123), 0.81);
    EXPECT_EQ(roundToHundredths(1.4567), 1.46);
    EXPECT_EQ(roundToHundredths(0.8049), 0.8);
}

TEST(RunPieces, ManagerArguments) {
    DetachedRequest saved;
    saved.slug = "web";
    saved.directory = "/srv";
    EXPECT_EQ(managerArguments(saved, "ID"),
              (std::vector<std::string>{"run", "web", "--dir", "/srv", "--__detached-manager",
                                        "--__instance-id", "ID"}));
    // The copy still has the slug "web", which must not appear once the request is ad hoc: command
    // and name take its place.
    DetachedRequest adHoc = saved;
    adHoc.isAdHoc = true;
    adHoc.config.command = "sleep 1";
    adHoc.config.name = "nap";
    EXPECT_EQ(managerArguments(adHoc, "ID"),
              (std::vector<std::string>{"run", "--command", "sleep 1", "--name", "nap", "--dir", "/srv",
                                        "--__detached-manager", "--__instance-id", "ID"}));
}

// The layers go from weak to strong: the inherited environment, the colour settings for a
// terminal, then the command's own variables.
TEST(RunPieces, ChildEnvironmentLayers) {
    setenv("TERM", "screen", 1);
    setenv("COLORTERM", "24bit", 1);
    auto has = [](const std::vector<std::string>& env, const std::string& entry) {
        return std::find(env.begin(), env.end(), entry) != env.end();
    };
    auto terminal = childEnvironment({{"TERM", "dumb"}}, true);
    EXPECT_TRUE(has(terminal, "FORCE_COLOR=1"));
    EXPECT_TRUE(has(terminal, "COLORTERM=truecolor"));
    EXPECT_TRUE(has(terminal, "TERM=dumb")); // the command's own variables win
    EXPECT_TRUE(has(terminal, "PYTHONUNBUFFERED=1"));
    // Without a terminal the inherited TERM and COLORTERM pass through. PYTHONUNBUFFERED stays,
    // since Python would otherwise hold back output written to a pipe.
    auto piped = childEnvironment({}, false);
    EXPECT_FALSE(has(piped, "FORCE_COLOR=1"));
    EXPECT_TRUE(has(piped, "TERM=screen"));
    EXPECT_TRUE(has(piped, "COLORTERM=24bit"));
    EXPECT_TRUE(has(piped, "PYTHONUNBUFFERED=1"));
    unsetenv("TERM");
    // With no TERM to inherit and none from the command, a terminal run gets this fallback.
    EXPECT_TRUE(has(childEnvironment({}, true), "TERM=xterm-256color"));
}

} // namespace
} // namespace runyard::cli
