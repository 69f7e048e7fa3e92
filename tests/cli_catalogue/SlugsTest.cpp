// Slugs, command order and numbering.
#include <gtest/gtest.h>

#include <random>

#include "runyard-cli/catalogue/Slugs.h"
#include "shared/text/IcuLibrary.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/TempEnvironment.h"

namespace runyard::cli {
namespace {

// Only the name is filled in, because slugs and order are worked out from it; the other fields
// keep their defaults.
CommandConfig named(const std::string& name) {
    CommandConfig command;
    command.name = name;
    return command;
}

// The slugs come out in table order, so one comparison checks both the sorting and the numbering.
std::vector<std::string> slugsOf(const std::vector<SlugEntry>& table) {
    std::vector<std::string> slugs;
    for (const auto& entry : table)
        slugs.push_back(entry.slug);
    return slugs;
}

TEST(CliSlugs, SlugifyFollowsTheRules) {
    // A run of separators gives one hyphen, and none is left at either end: "  API  (beta) "
    // becomes "api-beta". The plain apostrophe vanishes, while the curly one separates. Dots are
    // kept inside a name and cut from its ends; in "beta ." the cut leaves the hyphen before the
    // dot in place, giving "beta-". A name with nothing usable gives an empty slug, not an error.
    const std::pair<std::string, std::string> cases[] = {
        {"Web Server", "web-server"},
        {"  API  (beta) ", "api-beta"},
        {"Bob's app", "bobs-app"},
        {"Bob\u2019s app", "bob-s-app"},
        {"node_modules/.bin", "node-modules-.bin"},
        {"...hidden...", "hidden"},
        {"beta .", "beta-"},
        {"---", ""},
        {"!!!", ""},
        {"", ""},
        {"Caf\u00E9 \u00C9T\u00C9", "caf\u00E9-\u00E9t\u00E9"},
        {"line\nbreak", "line-break"},
        {"crlf\r\nend\r", "crlf-end"},
        {"tab\tand\x01" "control.x", "tab-and-control.x"},
        {"\u6771\u4EAC server 2", "\u6771\u4EAC-server-2"},
        {"a\u0301b", "a\u0301b"},                // a combining mark stays with its letter
        {"rocket \U0001F680 app", "rocket-app"}, // symbols separate
        {"x'; DROP TABLE y;--", "x-drop-table-y"},
    };
    for (const auto& [name, slug] : cases)
        EXPECT_EQ(slugify(name), slug) << name;
}

TEST(CliSlugs, TableOrdersByNameAndNumbersRepeats) {
    // Input in the catalogue's binary name order.
    auto table = slugTable({named("Web"), named("api"), named("api"), named("api 2"), named("web")});
    // The second "api" becomes "api-2" by numbering, and "api 2" becomes "api-2" by its own
    // spelling. Numbering counts repeats of the same base slug and does not look for such clashes,
    // so a table may hold one slug twice.
    EXPECT_EQ(slugsOf(table), (std::vector<std::string>{"api", "api-2", "api-2", "web", "web-2"}));
    EXPECT_EQ(table[0].command.name, "api");
    EXPECT_EQ(table[2].command.name, "api 2");
    // "Web" and "web" differ only in case, and "Web" stays ahead as it was in the input, so it
    // gets the plain slug and "web" gets "web-2".
    EXPECT_EQ(table[3].command.name, "Web");
    // A lookup returns the first match; slugs are compared exactly.
    EXPECT_EQ(findEntry(table, "api-2"), &table[1]);
    EXPECT_EQ(findEntry(table, "Web"), nullptr);
    EXPECT_TRUE(slugTable({}).empty());
}

TEST(CliSlugs, OrderIsCaseInsensitiveAndLocaleAware) {
    test::TempEnvironment env;
    env.set("LC_ALL", "en_US.UTF-8");
    // Plain byte order would give Zed, apple, banana, Éclair, because "Z" is below "a" and "É"
    // starts with a byte above both. The expected order therefore needs a real collation.
    auto table = slugTable({named("Zed"), named("apple"), named("\u00C9clair"), named("banana")});
    EXPECT_EQ(slugsOf(table), (std::vector<std::string>{"apple", "banana", "\u00E9clair", "zed"}));
}

TEST(CliSlugs, AsciiOrderWithoutIcuIsTheCollatorsOrder) {
    // Checked against ICU's root collator at secondary strength: every pair of ASCII characters, then
    // random names mixing case, punctuation, digits, blanks and control characters.
    const text::IcuFunctions* icu = text::icu();
    ASSERT_NE(icu, nullptr);
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = icu->ucol_open("", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    // At secondary strength accents count but case does not, so "a" and "A" compare as equal.
    icu->ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    // Equal names give false here. Since the loop below tries both (x, y) and (y, x), a pair that
    // ties in ICU must be false both ways in the ASCII version too.
    auto icuBefore = [&](const std::string& a, const std::string& b) {
        UErrorCode error = U_ZERO_ERROR;
        return icu->ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                     static_cast<int32_t>(b.size()), &error) == UCOL_LESS;
    };
    for (int x = 0; x < 128; ++x)
        for (int y = 0; y < 128; ++y) {
            // Built with an explicit length, so character 0 is a real one-character name and not
            // an empty one.
            const std::string a(1, static_cast<char>(x)), b(1, static_cast<char>(y));
            ASSERT_EQ(asciiCollatesBefore(a, b), icuBefore(a, b)) << x << " " << y;
        }
    const std::string alphabet = "aAbBzZ09 -_.:/@#~!()[]'\"\t\x01\x7f";
    // The fixed seed makes a failure repeat with the same names on the next run.
    std::mt19937 random(7);
    auto name = [&] {
        // Lengths run from 0 to 5, so empty names and names that are prefixes of others come up as
        // well.
        std::string text(random() % 6, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string a = name(), b = name();
        ASSERT_EQ(asciiCollatesBefore(a, b), icuBefore(a, b)) << '"' << a << "\" \"" << b << '"';
    }
    icu->ucol_close(collator);
}

TEST(CliSlugs, LookupFindsWhatTheWholeTableFindsAndAsciiNeedsNoIcu) {
    test::TempEnvironment env;
    env.set("LC_ALL", "en_US.UTF-8");
    const std::vector<CommandConfig> ascii = {named("Web"), named("api 2"), named("api"), named("web"),
                                              named("API"),  named("!!"),    named("?"),   named("web 2")};
    // The direct lookup is held against the slow way, building the whole table and taking its
    // first match. Both must agree on whether a slug exists and on which command it names.
    auto check = [](const std::vector<CommandConfig>& commands, const std::vector<std::string>& slugs) {
        auto table = slugTable(commands);
        for (const std::string& slug : slugs) {
            const SlugEntry* expected = findEntry(table, slug);
            auto found = commandWithSlug(commands, slug);
            ASSERT_EQ(found.has_value(), expected != nullptr) << slug;
            if (found) {
                EXPECT_EQ(found->name, expected->command.name) << slug;
            }
        }
    };
    // "!!" and "?" both reduce to the empty slug, which is why "" and "-2" are asked for. "web-3",
    // "api-3", "web-02" and "Web" look plausible but belong to no command.
    const std::vector<std::string> slugs = {"web", "web-2", "web-3", "api", "api-2", "api-3",
                                            "",    "-2",    "web-02", "nope", "Web"};
    // ASCII names in an English locale open no library. Whether ICU is open is a fact of the whole
    // process, which an earlier test may have opened it in.
    RUNYARD_EXPECT_IN_FRESH_PROCESS({
        test::TempEnvironment fresh;
        fresh.set("LC_ALL", "en_US.UTF-8");
        for (const std::string& slug : slugs)
            (void)commandWithSlug(ascii, slug);
        EXPECT_FALSE(text::icuLoaded());
    });
    check(ascii, slugs);
    // "API" is numbered after "api", and both come before "api 2", whose own slug is the same.
    ASSERT_TRUE(commandWithSlug(ascii, "api-2"));
    EXPECT_EQ(commandWithSlug(ascii, "api-2")->name, "API");

    auto accented = ascii;
    for (const char* extra : {"\u00C9clair", "eclair", "\u00E9clair 2", "Eclair"})
        accented.push_back(named(extra));
    // "éclair" and "eclair" are different slugs and are numbered apart. "Eclair" repeats "eclair"
    // and takes "eclair-2", whereas "éclair-2" comes from the name "éclair 2" and "éclair-3"
    // matches nothing.
    check(accented, {"eclair", "eclair-2", "\u00E9clair", "\u00E9clair-2", "\u00E9clair-3", "web-2"});
    EXPECT_TRUE(text::icuLoaded());
}

TEST(CliSlugs, UniqueSlugSkipsTakenOnes) {
    // Counting starts at 2 and goes on until a number is free: "web-2" is taken, so 3 is used.
    EXPECT_EQ(uniqueSlug("web", {"web", "web-2"}), "web-3");
    // A taken "web-2" does not matter while the plain slug is free.
    EXPECT_EQ(uniqueSlug("web", {"web-2"}), "web");
    // The empty slug counts as taken like any other, so the number is added to nothing and gives
    // "-2".
    EXPECT_EQ(uniqueSlug("!!", {""}), "-2");
}

} // namespace
} // namespace runyard::cli
