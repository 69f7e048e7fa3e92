#include "runyard-cli/catalogue/Slugs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include <unicode/utf8.h>

#include "runyard-cli/catalogue/CatalogueAccess.h"
#include "shared/catalogue/AppSettings.h"
#include "shared/catalogue/CatalogueDatabase.h"
#include "runyard-cli/console/TextUtilities.h"
#include "shared/text/IcuLibrary.h"

namespace runyard::cli {
namespace {

// The first scalar of a user-perceived character makes it a letter or a number.
bool isLetterOrNumber(std::string_view character) {
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
        char c = character[0];
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(character.data());
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(bytes, i, static_cast<int32_t>(character.size()), c);
    const text::IcuFunctions* icu = text::icu();
    if (c < 0 || !icu) return false;
    return icu->u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           icu->u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // "Replace every two by one" repeated until none is left.
    size_t pos;
    while ((pos = text.find(from)) != std::string::npos) {
        std::string result;
        size_t start = 0;
        while ((pos = text.find(from, start)) != std::string::npos) {
            result.append(text, start, pos - start).append(to);
            start = pos + from.size();
        }
        result.append(text, start, std::string::npos);
        text = std::move(result);
    }
}

// The user's collation locale: LC_ALL, LC_COLLATE or LANG; the root order ("") for C and POSIX.
std::string collationLocale() {
    const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string id(value);
        id = id.substr(0, id.find_first_of(".@"));
        if (id == "C" || id == "POSIX") return std::string();
        return id;
    }
    return std::string();
}

// Locales that order ASCII text as the root order does: the root itself and English with at most a
// region (en_US_POSIX and the languages with letters of their own, such as Danish "aa", do not).
bool ordersAsciiLikeRoot(const std::string& locale) {
    if (locale.empty() || locale == "root" || locale == "en") return true;
    if (locale.rfind("en_", 0) != 0 && locale.rfind("en-", 0) != 0) return false;
    return std::all_of(locale.begin() + 3, locale.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The root collation's primary order of the ASCII characters, compared at secondary strength (so case
// does not count): 0 for the characters it ignores (the control characters but tab to carriage
// return), then ranks from the whitespace up through punctuation, symbols, digits and letters.
constexpr uint8_t asciiRank[128] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  2,  3,  4,  5,  0,  0,  //
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  //
    6,  12, 16, 28, 38, 29, 27, 15, 17, 18, 24, 32, 9,  8,  14, 25, //
    39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 11, 10, 33, 34, 35, 13, //
    23, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, //
    64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 19, 26, 20, 31, 7,  //
    30, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, //
    64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 21, 36, 22, 37, 0,  //
};

} // namespace

bool asciiCollatesBefore(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (true) {
        while (i < a.size() && asciiRank[static_cast<unsigned char>(a[i]) & 0x7F] == 0)
            ++i;
        while (j < b.size() && asciiRank[static_cast<unsigned char>(b[j]) & 0x7F] == 0)
            ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j != b.size();
        const uint8_t x = asciiRank[static_cast<unsigned char>(a[i]) & 0x7F];
        const uint8_t y = asciiRank[static_cast<unsigned char>(b[j]) & 0x7F];
        if (x != y) return x < y;
        ++i;
        ++j;
    }
}

namespace {

// The positions of the names stably sorted by `before`.
template <class Before> std::vector<size_t> stableOrder(const std::vector<std::string_view>& names, Before before) {
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before(names[a], names[b]); });
    return order;
}

bool isDecimal(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string slugify(std::string_view text) {
    if (text.empty()) return std::string();
    std::string trimmed = trimBlanks(text);
    std::string noApostrophes;
    noApostrophes.reserve(trimmed.size());
    for (char c : trimmed)
        if (c != '\'') noApostrophes += c;

    std::string mapped;
    mapped.reserve(noApostrophes.size());
    if (isAscii(noApostrophes)) {
        // Each byte is a character of its own (CR LF, the one pair, becomes spaces that collapse alike).
        for (char c : noApostrophes)
            mapped += c == '.' || isLetterOrNumber(std::string_view(&c, 1)) ? c : ' ';
    } else {
        for (std::string_view character : characters(noApostrophes)) {
            if (character == "." || isLetterOrNumber(character))
                mapped.append(character);
            else
                mapped += ' ';
        }
    }
    replaceAll(mapped, "  ", " ");
    std::string slug = trimBlanks(mapped);
    std::replace(slug.begin(), slug.end(), ' ', '-');
    replaceAll(slug, "--", "-");
    size_t first = slug.find_first_not_of('.');
    if (first == std::string::npos) return std::string();
    slug = slug.substr(first, slug.find_last_not_of('.') - first + 1);
    return lowercased(slug);
}

namespace {

// The positions of the commands' names in the tool's command order; the records are left where they
// are, so that each is moved only once, to its place in the result.
std::vector<size_t> commandOrder(const std::vector<std::string_view>& names) {
    std::vector<size_t> identity(names.size());
    for (size_t i = 0; i < identity.size(); ++i)
        identity[i] = i;
    if (names.size() < 2) return identity;
    const std::string locale = collationLocale();
    const bool asciiNames = std::all_of(names.begin(), names.end(), isAscii);
    if (asciiNames && ordersAsciiLikeRoot(locale)) {
        // The same order as the collator's, without opening ICU.
        return stableOrder(names, asciiCollatesBefore);
    }
    const text::IcuFunctions* icu = text::icu();
    if (!icu) return identity; // no collation available: keep the name order of the database
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = icu->ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status) || !collator) {
        if (collator) icu->ucol_close(collator);
        status = U_ZERO_ERROR;
        collator = icu->ucol_open("", &status);
    }
    if (U_FAILURE(status) || !collator) {
        if (collator) icu->ucol_close(collator);
        return identity;
    }
    // Case-insensitive, accents still count.
    icu->ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    std::vector<size_t> order = stableOrder(names, [&](std::string_view a, std::string_view b) {
        UErrorCode error = U_ZERO_ERROR;
        return icu->ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                     static_cast<int32_t>(b.size()), &error) == UCOL_LESS;
    });
    icu->ucol_close(collator);
    return order;
}

std::vector<std::string_view> namesOf(const std::vector<CommandConfig>& commands) {
    std::vector<std::string_view> names;
    names.reserve(commands.size());
    for (const CommandConfig& command : commands)
        names.push_back(command.name);
    return names;
}

} // namespace

std::vector<SlugPlace> slugPlaces(const std::vector<std::string_view>& names) {
    std::vector<SlugPlace> places;
    places.reserve(names.size());
    std::map<std::string, int> counts;
    for (size_t i : commandOrder(names)) {
        std::string base = slugify(names[i]);
        int seen = counts[base]++;
        places.push_back(SlugPlace{i, seen == 0 ? base : base + "-" + std::to_string(seen + 1)});
    }
    return places;
}

std::vector<SlugEntry> slugTable(std::vector<CommandConfig> commands) {
    std::vector<SlugEntry> table;
    table.reserve(commands.size());
    for (SlugPlace& place : slugPlaces(namesOf(commands)))
        table.push_back(SlugEntry{std::move(place.slug), std::move(commands[place.index])});
    return table;
}

const SlugEntry* findEntry(const std::vector<SlugEntry>& table, std::string_view slug) {
    for (const SlugEntry& entry : table)
        if (entry.slug == slug) return &entry;
    return nullptr;
}

namespace {

bool canCarrySlug(std::string_view name, std::string_view slug) {
    // Its base slug is the slug, or the slug without a "-<number>" ending.
    const std::string base = slugify(name);
    return base == slug || (slug.size() > base.size() + 1 && slug.compare(0, base.size(), base) == 0 &&
                            slug[base.size()] == '-' && isDecimal(slug.substr(base.size() + 1)));
}

} // namespace

std::optional<CommandConfig> commandWithSlug(std::vector<CommandConfig> commands, std::string_view slug) {
    // Only commands that can carry the slug matter, and their slugs depend only on their order among
    // the commands with the same base. Ordering just those (a stable sort keeps their relative order of
    // the full table) finds the same command as the whole table would, usually without any collation.
    std::vector<CommandConfig> candidates;
    for (CommandConfig& command : commands)
        if (canCarrySlug(command.name, slug)) candidates.push_back(std::move(command));
    std::vector<SlugEntry> table = slugTable(std::move(candidates));
    if (const SlugEntry* entry = findEntry(table, slug)) return entry->command;
    return std::nullopt;
}

std::optional<CommandConfig> findCommand(std::string_view slug) {
    // Only the names are read for the commands that cannot carry the slug.
    auto manager = openDatabase();
    return commandWithSlug(
        manager->fetchCommandsNamed([slug](std::string_view name) { return canCarrySlug(name, slug); }), slug);
}

std::optional<CommandConfig> findCommandOrAdHoc(std::string_view slug) {
    std::error_code error;
    const auto file = settings::resolveStorageLocation().storageDirectory() / catalogueFileName;
    if (!std::filesystem::exists(file, error) && !error) return std::nullopt;
    return findCommand(slug);
}

std::string uniqueSlug(std::string_view name, const std::vector<std::string>& taken) {
    const auto isTaken = [&](const std::string& candidate) {
        return std::find(taken.begin(), taken.end(), candidate) != taken.end();
    };
    std::string base = slugify(name);
    if (!isTaken(base)) return base;
    for (int n = 2;; ++n) {
        std::string candidate = base + "-" + std::to_string(n);
        if (!isTaken(candidate)) return candidate;
    }
}

} // namespace runyard::cli
