/*
 * Opens libcurl with dlopen, fills a static table with the addresses dlsym finds and hands out a
 * pointer to that table.
 */
#include "runyard-cli/probes/CurlLibrary.h"

#include <dlfcn.h>

namespace runyard::cli {
namespace {

void* openLibrary() {
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = dlopen("libcurl.so", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

const CurlFunctions* openCurl() {
    static CurlFunctions functions;
    void* handle = openLibrary();
    if (!handle) return nullptr;
    // One missing symbol discards the whole table, so callers need not check single entries.
    bool complete = true;
#define RUNYARD_CURL_RESOLVE(name)                                                                       \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(handle, "curl_" #name));           \
    complete = complete && functions.name != nullptr;
    RUNYARD_CURL_FUNCTIONS(RUNYARD_CURL_RESOLVE)
#undef RUNYARD_CURL_RESOLVE
    if (!complete) return nullptr;
    functions.global_init(CURL_GLOBAL_DEFAULT);
    return &functions;
}

} // namespace

const CurlFunctions* curlLibrary() {
    // The initializer runs once, so a failed opening is remembered and not retried.
    static const CurlFunctions* functions = openCurl();
    return functions;
}

} // namespace runyard::cli
