#pragma once
// libcurl, opened on first use. Only the readiness probes of `wait` need it, and linking it at start-up
// would make every run of the tool load libcurl and its twenty-odd dependencies (TLS, Kerberos, LDAP,
// SSH...), which costs more than everything else the tool does for most commands. The entry points the
// tool calls are resolved from the library with dlopen the first time one is wanted; the declarations
// come from libcurl's own headers, and nothing here calls libcurl directly.
#include <curl/curl.h>

namespace runyard::cli {

// The entry points, each named as libcurl names it without the "curl_" prefix (curl.h defines some of
// the full names as macros).
struct CurlFunctions {
#define RUNYARD_CURL_FUNCTIONS(X)                                                                        \
    X(global_init)                                                                                       \
    X(free)                                                                                              \
    X(url)                                                                                               \
    X(url_cleanup)                                                                                       \
    X(url_set)                                                                                           \
    X(url_get)                                                                                           \
    X(easy_init)                                                                                         \
    X(easy_cleanup)                                                                                      \
    X(easy_perform)                                                                                      \
    X(easy_setopt)                                                                                       \
    X(easy_getinfo)
#define RUNYARD_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    RUNYARD_CURL_FUNCTIONS(RUNYARD_CURL_MEMBER)
#undef RUNYARD_CURL_MEMBER
};

// libcurl's entry points, opened and resolved once per process (thread-safe), with
// curl_global_init(CURL_GLOBAL_DEFAULT) made once; null when the library or one of the entry points
// cannot be found, and the probes that need it then report nothing ready.
const CurlFunctions* curlLibrary();

} // namespace runyard::cli
