/*
 * Tells whether a service is ready by trying to reach it over TCP, plain HTTP or libcurl.
 * makeProbe wraps a port or a URL in a callable; a URL goes through parseUrl, and its scheme picks
 * a hand-written socket request for http or a libcurl transfer for https. The socket probes share
 * resolve and two small owner types, which release address lists and descriptors on the early
 * returns. Because parseUrl itself needs curlLibrary, an http URL is also not ready without
 * libcurl, while port probes still work.
 */
#include "runyard-cli/probes/ReadinessProbes.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "runyard-cli/probes/CurlLibrary.h"

namespace runyard::cli {

namespace {

// Owns the list getaddrinfo allocates; addrinfo pointers taken from it are valid only while this
// object lives.
struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head) freeaddrinfo(head);
    }
};

bool resolve(const std::string& host, int port, AddressList& list) {
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are wanted, so a name such as localhost may yield several
    // entries.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list.head) != 0) {
        // Keeps the destructor from freeing a list after a failed lookup.
        list.head = nullptr;
        return false;
    }
    return list.head != nullptr;
}

// Owns one descriptor and closes it on scope exit; copying is deleted because two owners would
// close the same number twice.
class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

// A blocking connect could wait far longer than timeoutMs, so the socket is made non-blocking and
// poll does the waiting.
bool connectWithin(const addrinfo& address, int timeoutMs) {
    Socket socket(::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol));
    if (!socket.valid()) return false;
    int flags = fcntl(socket.fd(), F_GETFL, 0);
    if (flags < 0 || fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK) < 0) return false;
    if (connect(socket.fd(), address.ai_addr, address.ai_addrlen) == 0) return true;
    // EINPROGRESS means the attempt goes on in the background; other errors are final for this
    // address.
    if (errno != EINPROGRESS) return false;
    pollfd entry{socket.fd(), POLLOUT, 0};
    int ready;
    do {
        ready = poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    // A refused connection also wakes poll, so only SO_ERROR tells success (0) from failure.
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

std::string lowercase(std::string text) {
    // The character is taken as unsigned char because tolower is undefined for negative values,
    // which bytes above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The parts of a URL the probes need, parsed by libcurl (an absent scheme reads as http).
struct ParsedUrl {
    std::string scheme;
    std::string host; // IPv6 hosts keep their brackets
    std::optional<int> port;
    std::string target;
};

// Gives an empty string for a part the URL lacks. The text is copied first because libcurl
// allocated it and it must go back through curl_free.
std::string urlPart(const CurlFunctions& curl, CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl.url_get(url, part, &value, 0) != CURLUE_OK || !value) return {};
    std::string text(value);
    curl.free(value);
    return text;
}

// For example "localhost:3000/health?full=1" gives scheme http, host localhost, port 3000 and
// target "/health?full=1".
std::optional<ParsedUrl> parseUrl(const std::string& text) {
    const CurlFunctions* curl = curlLibrary();
    if (!curl) return std::nullopt;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl->url(), curl->url_cleanup);
    if (!url) return std::nullopt;
    // A value without a scheme is an http URL.
    std::string full = text.find("://") == std::string::npos ? "http://" + text : text;
    // Accepting schemes libcurl does not support lets urlScheme name them and probeHTTP turn them
    // down; the path keeps its dot segments as written.
    unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;
    if (curl->url_set(url.get(), CURLUPART_URL, full.c_str(), flags) != CURLUE_OK) return std::nullopt;
    ParsedUrl parsed;
    parsed.scheme = lowercase(urlPart(*curl, url.get(), CURLUPART_SCHEME));
    parsed.host = urlPart(*curl, url.get(), CURLUPART_HOST);
    if (parsed.host.empty()) return std::nullopt;
    std::string port = urlPart(*curl, url.get(), CURLUPART_PORT);
    // Without an explicit port the field stays empty, and probeHTTP falls back to 80 for http.
    if (!port.empty()) parsed.port = std::atoi(port.c_str());
    std::string path = urlPart(*curl, url.get(), CURLUPART_PATH);
    parsed.target = path.empty() ? "/" : path;
    std::string query = urlPart(*curl, url.get(), CURLUPART_QUERY);
    if (!query.empty()) parsed.target += "?" + query;
    return parsed;
}

// getaddrinfo takes IPv6 literals without brackets: "[::1]" becomes "::1".
std::string unbracketed(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// Taking 0 bytes of a non-empty body makes libcurl stop with CURLE_WRITE_ERROR, which
// urlSessionHTTPOk accepts.
size_t discardBody(char*, size_t, size_t, void*) {
    return 0;
} // the status is all we need

} // namespace

std::optional<ReadinessProbe> makeProbe(std::optional<int> port, const std::optional<std::string>& http) {
    if (port) {
        // The lambdas capture copies, so a probe can outlive the arguments it was made from.
        int value = *port;
        return ReadinessProbe([value] { return probeTCP("127.0.0.1", value, portProbeTimeoutMs); });
    }
    if (http) {
        std::string url = *http;
        return ReadinessProbe([url] { return probeHTTP(url, urlProbeTimeoutMs); });
    }
    return std::nullopt;
}

bool probeTCP(const std::string& host, int port, int timeoutMs) {
    AddressList list;
    if (!resolve(host, port, list)) return false;
    // Addresses are tried in turn, each with its own timeoutMs: two silent ones at 500 ms take
    // about a second.
    for (addrinfo* address = list.head; address; address = address->ai_next)
        if (connectWithin(*address, timeoutMs)) return true;
    return false;
}

std::string urlScheme(const std::string& url) {
    auto parsed = parseUrl(url);
    return parsed ? parsed->scheme : std::string();
}

bool probeHTTP(const std::string& url, int timeoutMs) {
    auto parsed = parseUrl(url);
    if (!parsed) return false;
    if (parsed->scheme == "http")
        return socketHTTPOk(unbracketed(parsed->host), parsed->port.value_or(80), parsed->target, timeoutMs);
    if (parsed->scheme == "https") return urlSessionHTTPOk(url, timeoutMs);
    return false;
}

// "HTTP/1.1 204 No Content" gives the pieces "HTTP/1.1" and "204"; the scan stops there, so the
// reason phrase is never looked at.
bool statusLineIsReady(const std::string& answer) {
    // At most three pieces split at spaces, empty pieces dropped; the third keeps the rest.
    std::vector<std::string> pieces;
    size_t i = 0;
    while (i < answer.size() && pieces.size() < 2) {
        while (i < answer.size() && answer[i] == ' ')
            ++i;
        if (i >= answer.size()) break;
        size_t start = i;
        while (i < answer.size() && answer[i] != ' ')
            ++i;
        pieces.push_back(answer.substr(start, i - start));
    }
    if (pieces.size() < 2) return false;
    std::string version = pieces[0].substr(0, 5);
    std::transform(version.begin(), version.end(), version.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (version != "HTTP/") return false;
    const std::string& code = pieces[1];
    size_t digits = (!code.empty() && (code[0] == '+' || code[0] == '-')) ? 1 : 0;
    // At least one digit is needed, and at most nine keep the value within the range of long for
    // strtol.
    if (digits >= code.size() || code.size() - digits > 9) return false;
    for (size_t k = digits; k < code.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(code[k]))) return false;
    long status = std::strtol(code.c_str(), nullptr, 10);
    return status >= 200 && status <= 399;
}

bool socketHTTPOk(const std::string& host, int port, const std::string& target, int timeoutMs) {
    // A port that accepts no connection is turned down here, before a request is built.
    if (!probeTCP(host, port, timeoutMs)) return false;
    AddressList list;
    if (!resolve(host, port, list)) return false;
    const addrinfo& address = *list.head;
    Socket socket(::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol));
    if (!socket.valid()) return false;
    timeval limit{};
    // 2000 ms becomes 2 s and 0 µs, 500 ms becomes 0 s and 500000 µs. The limits are set before
    // connect because on Linux the send timeout bounds connect too.
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (connect(socket.fd(), address.ai_addr, address.ai_addrlen) != 0) return false;
    // A colon marks an IPv6 literal, which needs its brackets back in the Host header.
    std::string hostHeader = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::string request =
        "GET " + target + " HTTP/1.0\r\nHost: " + hostHeader + "\r\nConnection: close\r\nAccept: */*\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // could end the tool.
    ssize_t sent = send(socket.fd(), request.data(), request.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    char buffer[256];
    ssize_t received;
    do {
        received = recv(socket.fd(), buffer, sizeof buffer, 0);
    } while (received < 0 && errno == EINTR);
    // Zero means the server closed without answering, a negative value an error or timeout.
    if (received <= 0) return false;
    return statusLineIsReady(std::string(buffer, static_cast<size_t>(received)));
}

bool urlSessionHTTPOk(const std::string& url, int timeoutMs) {
    const CurlFunctions* library = curlLibrary();
    if (!library) return false;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(library->easy_init(),
                                                               library->easy_cleanup);
    if (!handle) return false;
    CURL* curl = handle.get();
    library->easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts. Numeric options need the L suffix because
    // a variadic call does not convert int to long.
    library->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    library->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    library->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    library->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    library->easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // The whole transfer gets 250 ms more than the connection alone: 2250 against 2000 ms.
    library->easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs + 250));
    library->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    library->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discardBody);
    CURLcode result = library->easy_perform(curl);
    // A write error comes from discardBody refusing the body, by which time the status has
    // arrived.
    if (result != CURLE_OK && result != CURLE_WRITE_ERROR) return false;
    long status = 0;
    if (library->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return false;
    // After redirects this is the status of the last response, not of the first.
    return status >= 200 && status <= 399;
}

} // namespace runyard::cli
