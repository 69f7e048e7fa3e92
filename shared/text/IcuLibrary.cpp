/*
 * Opens ICU's common and i18n libraries at run time and hands out one table of resolved entry
 * points. The first icu() call runs openIcu(), which fills the table or gives null, and later
 * calls return that same result. toUtf16 and toUtf8 convert through a table the caller passes in,
 * so they need a non-null icu() first.
 */
#include "shared/text/IcuLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace runyard::text {
namespace {

#define RUNYARD_ICU_TEXT2(x) #x
// Two steps, because # does not expand its argument: the outer macro expands the name first, the
// inner one quotes the result.
#define RUNYARD_ICU_TEXT(x) RUNYARD_ICU_TEXT2(x)

std::atomic<bool> loaded{false};

void* openLibrary(const char* base) {
    // The version the tool was built against first (its symbols carry that version), then any.
    std::string versioned = std::string(base) + ".so." RUNYARD_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM);
    void* handle = dlopen(versioned.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = dlopen((std::string(base) + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle;
}

void* resolve(void* common, void* i18n, const char* name) {
    void* symbol = common ? dlsym(common, name) : nullptr;
    if (!symbol && i18n) symbol = dlsym(i18n, name);
    return symbol;
}

const IcuFunctions* openIcu() {
    // Static, since the returned pointer must outlive this call; the libraries are never closed,
    // so the entries stay valid.
    static IcuFunctions functions;
    void* common = openLibrary("libicuuc");
    void* i18n = openLibrary("libicui18n");
    if (!common || !i18n) return nullptr;
    // One missing symbol rejects the whole table, so callers need not test single entries.
    bool complete = true;
    // Each name expands to its versioned symbol ("ucol_open" to "ucol_open_72").
#define RUNYARD_ICU_RESOLVE(name)                                                                        \
    functions.name = reinterpret_cast<decltype(functions.name)>(resolve(common, i18n, RUNYARD_ICU_TEXT(name))); \
    complete = complete && functions.name != nullptr;
    RUNYARD_ICU_FUNCTIONS(RUNYARD_ICU_RESOLVE)
#undef RUNYARD_ICU_RESOLVE
    if (!complete) return nullptr;
    loaded.store(true);
    return &functions;
}

} // namespace

const IcuFunctions* icu() {
    // A failure is kept too: null stays null, with no second attempt.
    static const IcuFunctions* functions = openIcu();
    return functions;
}

bool icuLoaded() {
    return loaded.load();
}

std::u16string toUtf16(const IcuFunctions& icu, std::string_view text) {
    std::u16string out(text.size(), u'\0'); // never more UTF-16 units than UTF-8 bytes
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    icu.u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                             static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    // Output that exactly fills the buffer, such as "abc" in 3 units, only raises a not-terminated
    // warning, which U_FAILURE ignores.
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string toUtf8(const IcuFunctions& icu, std::u16string_view text) {
    // One UTF-16 unit needs at most 3 bytes; a surrogate pair takes 4 for its two units.
    std::string out(text.size() * 3, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    icu.u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                           static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

} // namespace runyard::text
