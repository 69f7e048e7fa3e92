// libcurl, loaded on first use. Only the readiness probes of `wait` need it, and linking it at start-up
// would make every run of the tool load libcurl and its twenty-odd dependencies (TLS, Kerberos, LDAP,
// SSH...), which costs more than everything else the tool does for most commands. These definitions
// stand in for the library's entry points the tool calls and forward to the library opened with
// dlopen; when it cannot be opened they fail the way libcurl reports a failure.
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

// The type-checking macros of curl.h would rewrite the definitions below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace {

void* library() {
    static void* handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) handle = dlopen("libcurl.so", RTLD_NOW | RTLD_LOCAL);
    });
    return handle;
}

template <class F> F entry(const char* name) {
    void* handle = library();
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

#define RUNYARD_CURL_ENTRY(name) static const auto real = entry<decltype(&::name)>(#name)

} // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    RUNYARD_CURL_ENTRY(curl_global_init);
    return real ? real(flags) : CURLE_FAILED_INIT;
}

void curl_free(void* pointer) {
    RUNYARD_CURL_ENTRY(curl_free);
    if (real) real(pointer);
}

CURLU* curl_url(void) {
    RUNYARD_CURL_ENTRY(curl_url);
    return real ? real() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
    RUNYARD_CURL_ENTRY(curl_url_cleanup);
    if (real && handle) real(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    RUNYARD_CURL_ENTRY(curl_url_set);
    return real && handle ? real(handle, what, part, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
    RUNYARD_CURL_ENTRY(curl_url_get);
    return real && handle ? real(handle, what, part, flags) : CURLUE_BAD_HANDLE;
}

CURL* curl_easy_init(void) {
    RUNYARD_CURL_ENTRY(curl_easy_init);
    return real ? real() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
    RUNYARD_CURL_ENTRY(curl_easy_cleanup);
    if (real && handle) real(handle);
}

CURLcode curl_easy_perform(CURL* handle) {
    RUNYARD_CURL_ENTRY(curl_easy_perform);
    return real && handle ? real(handle) : CURLE_FAILED_INIT;
}

// The option number tells the type of its one argument, as in libcurl itself.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    RUNYARD_CURL_ENTRY(curl_easy_setopt);
    if (!real || !handle) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = real(handle, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = real(handle, option, va_arg(arguments, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        result = real(handle, option, va_arg(arguments, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = real(handle, option, va_arg(arguments, curl_off_t));
    } else {
        result = real(handle, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    RUNYARD_CURL_ENTRY(curl_easy_getinfo);
    if (!real || !handle) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    void* destination = va_arg(arguments, void*);
    va_end(arguments);
    return real(handle, info, destination);
}

} // extern "C"
