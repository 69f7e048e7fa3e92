// Slugs, command order and numbering.
#include <gtest/gtest.h>

#include "runyard-cli/catalogue/Slugs.h"
#include "tests/support/TempEnvironment.h"

namespace runyard::cli {
namespace {

CommandConfig named(const std::string& name) {
    CommandConfig command;
    command.name = name;
    return command;
}

std::vector<std::string> slugsOf(const std::vector<SlugEntry>& table) {
    std::vector<std::string> slugs;
    for (const auto& entry : table)
        slugs.push_back(entry.slug);
    return slugs;
}

TEST(CliSlugs, SlugifyFollowsTheRules) {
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
    EXPECT_EQ(slugsOf(table), (std::vector<std::string>{"api", "api-2", "api-2", "web", "web-2"}));
    EXPECT_EQ(table[0].command.name, "api");
    EXPECT_EQ(table[2].command.name, "api 2");
    EXPECT_EQ(table[3].command.name, "Web");
    // A lookup returns the first match; slugs are compared exactly.
    EXPECT_EQ(findEntry(table, "api-2"), &table[1]);
    EXPECT_EQ(findEntry(table, "Web"), nullptr);
    EXPECT_TRUE(slugTable({}).empty());
}

TEST(CliSlugs, OrderIsCaseInsensitiveAndLocaleAware) {
    test::TempEnvironment env;
    env.set("LC_ALL", "en_US.UTF-8");
    auto table = slugTable({named("Zed"), named("apple"), named("\u00C9clair"), named("banana")});
    EXPECT_EQ(slugsOf(table), (std::vector<std::string>{"apple", "banana", "\u00E9clair", "zed"}));
}

TEST(CliSlugs, UniqueSlugSkipsTakenOnes) {
    EXPECT_EQ(uniqueSlug("web", {"web", "web-2"}), "web-3");
    EXPECT_EQ(uniqueSlug("web", {"web-2"}), "web");
    EXPECT_EQ(uniqueSlug("!!", {""}), "-2");
}

} // namespace
} // namespace runyard::cli
