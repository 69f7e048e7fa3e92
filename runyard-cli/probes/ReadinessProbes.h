#pragma once
// Readiness probes of `runyard wait`: a TCP connect test on 127.0.0.1, a plain HTTP/1.0 request for
// http URLs and a libcurl request for https URLs. A probe answers ready or not ready within a bounded
// time; every failure on the way means not ready.
#include <functional>
#include <optional>
#include <string>

namespace runyard::cli {

using ReadinessProbe = std::function<bool()>;

inline constexpr int portProbeTimeoutMs = 500;
inline constexpr int urlProbeTimeoutMs = 2000;

// The probe for `--port` (tested first) or `--http`; none when neither is given.
std::optional<ReadinessProbe> makeProbe(std::optional<int> port, const std::optional<std::string>& http);

// Whether a TCP connection to host:port can be made within timeoutMs per resolved address.
bool probeTCP(const std::string& host, int port, int timeoutMs);

// Whether the URL answers with a status from 200 to 399. Only http and https are ever requested.
bool probeHTTP(const std::string& url, int timeoutMs);

// The plain-http probe over a socket: one GET request, one read of the status line.
bool socketHTTPOk(const std::string& host, int port, const std::string& target, int timeoutMs);

// The https probe through libcurl; redirects are followed only to http and https.
bool urlSessionHTTPOk(const std::string& url, int timeoutMs);

// The scheme a `--http` value names, lower-cased: "http" when it names none, empty when the text is
// not a URL at all.
std::string urlScheme(const std::string& url);

// Whether the status line at the start of an answer reads 200 to 399 ("HTTP/1.1 204 No Content").
bool statusLineIsReady(const std::string& answer);

} // namespace runyard::cli
