#include "runyard-cli/catalogue/Slugs.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "runyard-cli/catalogue/CatalogueAccess.h"
#include "runyard-cli/console/TextUtilities.h"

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
    if (c < 0) return false;
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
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

// The user's collation locale: LC_ALL, LC_COLLATE or LANG; the root order for C and POSIX.
icu::Locale collationLocale() {
    const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string id(value);
        id = id.substr(0, id.find_first_of(".@"));
        if (id == "C" || id == "POSIX") return icu::Locale::getRoot();
        return icu::Locale(id.c_str());
    }
    return icu::Locale::getRoot();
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
    for (std::string_view character : characters(noApostrophes)) {
        if (character == "." || isLetterOrNumber(character))
            mapped.append(character);
        else
            mapped += ' ';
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

std::vector<CommandConfig> sortedCommands(std::vector<CommandConfig> commands) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(collationLocale(), status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (!collator) return commands; // no collation data at all: keep the name order of the database
    collator->setStrength(icu::Collator::SECONDARY); // case-insensitive, accents still count

    std::stable_sort(commands.begin(), commands.end(), [&](const CommandConfig& a, const CommandConfig& b) {
        UErrorCode error = U_ZERO_ERROR;
        return collator->compareUTF8(a.name, b.name, error) == UCOL_LESS;
    });
    return commands;
}

std::vector<SlugEntry> slugTable(std::vector<CommandConfig> commands) {
    std::vector<SlugEntry> table;
    table.reserve(commands.size());
    std::map<std::string, int> counts;
    for (CommandConfig& command : sortedCommands(std::move(commands))) {
        std::string base = slugify(command.name);
        int seen = counts[base]++;
        std::string slug = seen == 0 ? base : base + "-" + std::to_string(seen + 1);
        table.push_back(SlugEntry{std::move(slug), std::move(command)});
    }
    return table;
}

const SlugEntry* findEntry(const std::vector<SlugEntry>& table, std::string_view slug) {
    for (const SlugEntry& entry : table)
        if (entry.slug == slug) return &entry;
    return nullptr;
}

std::optional<CommandConfig> findCommand(std::string_view slug) {
    auto manager = openDatabase();
    std::vector<SlugEntry> table = slugTable(manager->fetchCommands());
    if (const SlugEntry* entry = findEntry(table, slug)) return entry->command;
    return std::nullopt;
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
