#pragma once
// ICU, opened on first use. Most commands of the tool handle ASCII text only, and linking ICU would make
// every run load its libraries (and map their 30 MB of data) at start-up; so the few entry points that
// non-ASCII text needs are resolved from the versioned libraries with dlopen the first time one is
// wanted. The declarations come from ICU's own headers; nothing here calls ICU directly.
#include <string>
#include <string_view>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

namespace runyard::text {

// The entry points (ICU's names, which its headers map to the versioned symbols).
struct IcuFunctions {
#define RUNYARD_ICU_FUNCTIONS(X)                                                                         \
    X(u_charType)                                                                                        \
    X(u_hasBinaryProperty)                                                                               \
    X(u_getIntPropertyValue)                                                                             \
    X(u_strFromUTF8WithSub)                                                                              \
    X(u_strToUTF8WithSub)                                                                                \
    X(u_strToLower)                                                                                      \
    X(utext_openUTF8)                                                                                    \
    X(utext_close)                                                                                       \
    X(ubrk_open)                                                                                         \
    X(ubrk_setUText)                                                                                     \
    X(ubrk_first)                                                                                        \
    X(ubrk_next)                                                                                         \
    X(ubrk_close)                                                                                        \
    X(ucol_open)                                                                                         \
    X(ucol_setAttribute)                                                                                 \
    X(ucol_strcollUTF8)                                                                                  \
    X(ucol_close)                                                                                        \
    X(uregex_open)                                                                                       \
    X(uregex_setText)                                                                                    \
    X(uregex_find)                                                                                       \
    X(uregex_close)
#define RUNYARD_ICU_MEMBER(name) decltype(&::name) name = nullptr;
    RUNYARD_ICU_FUNCTIONS(RUNYARD_ICU_MEMBER)
#undef RUNYARD_ICU_MEMBER
};

// ICU's entry points, opened and resolved once per process (thread-safe); null when the libraries or
// one of the entry points cannot be found, and callers then fall back to what ASCII text needs.
const IcuFunctions* icu();

// True once icu() has opened the libraries in this process (for tests of what loads them).
bool icuLoaded();

// UTF-8 to UTF-16 and back, each ill-formed sequence replaced by U+FFFD (as ICU's UnicodeString does).
// Empty when ICU is not available.
std::u16string toUtf16(const IcuFunctions& icu, std::string_view text);
std::string toUtf8(const IcuFunctions& icu, std::u16string_view text);

} // namespace runyard::text
