// The command type catalogue: raw values, lookups, assets and the icon picker's groups.
#include <gtest/gtest.h>

#include <QLocale>
#include <set>

#include "Runyard/design/CommandType.h"

using namespace runyard::design;

namespace {

// Pins the table behind the command types: their number, the raw values, the names, assets,
// symbols and categories of chosen types, and the complete grouping for the icon picker. Raw
// values and category titles are taken there and back through their lookups. The generic type is
// the exception: it is last in the list, has no category and is in no group, so 68 types give 67
// grouped ones. Groups are compared as display names, which this helper produces in the order
// given.
QStringList names(const std::vector<CommandType>& types) {
    QStringList result;
    for (auto type : types) result << displayName(type);
    return result;
}

// Gives each test the same default locale, US English, so that whatever consults QLocale's default
// does not vary with the machine.
class CommandTypeCatalogue : public ::testing::Test {
  protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

} // namespace

TEST_F(CommandTypeCatalogue, RawValuesRoundTripAndLookupIsExact) {
    ASSERT_EQ(allCommandTypes().size(), 68u);
    EXPECT_EQ(allCommandTypes().back(), CommandType::generic);
    std::set<QString> seen;
    for (auto type : allCommandTypes()) {
        // insert reports false for a raw value already seen, so two types sharing one fail here;
        // the lookup could return only one of them.
        EXPECT_TRUE(seen.insert(rawValue(type)).second) << rawValue(type).toStdString();
        EXPECT_EQ(commandTypeFromRawValue(rawValue(type)), type);
    }
    EXPECT_EQ(commandTypeFromRawValue(QStringLiteral("generic")), CommandType::generic);
    EXPECT_EQ(commandTypeFromRawValue(std::string("digitalocean")), CommandType::digitalocean);
    // The lookup neither trims nor folds case, and it takes no display name such as "Node.js" in
    // place of the raw value.
    for (const char* bad : {"Generic", "Python", "", " python", "python ", "icon-python", "Node.js"})
        EXPECT_EQ(commandTypeFromRawValue(QString::fromLatin1(bad)), std::nullopt) << bad;
}

TEST_F(CommandTypeCatalogue, AssetsAndSymbolsFollowTheTable) {
    // An asset need not be named after its type, and a type may have none, as swift shows below;
    // the symbol is looked up separately.
    EXPECT_EQ(assetName(CommandType::redis), QStringLiteral("icon-valkey"));
    EXPECT_EQ(symbolName(CommandType::redis), QStringLiteral("cylinder"));
    EXPECT_EQ(assetName(CommandType::cargo), QStringLiteral("icon-rust"));
    EXPECT_EQ(symbolName(CommandType::cargo), QStringLiteral("gearshape.2"));
    EXPECT_EQ(assetName(CommandType::next), QStringLiteral("icon-nextjs"));
    EXPECT_EQ(assetName(CommandType::gh), QStringLiteral("icon-github"));
    EXPECT_EQ(assetName(CommandType::swift), std::nullopt);
    EXPECT_EQ(symbolName(CommandType::kotlin), QStringLiteral("chevron.left.forwardslash.chevron.right"));
    EXPECT_EQ(symbolName(CommandType::generic), QStringLiteral("terminal.fill"));
    EXPECT_EQ(displayName(CommandType::dotnet), QStringLiteral(".NET"));
    EXPECT_EQ(displayName(CommandType::kubectl), QStringLiteral("Kubernetes"));
    EXPECT_EQ(category(CommandType::xcode), IconCategory::tools);
    EXPECT_EQ(category(CommandType::docker), IconCategory::devops);
    EXPECT_EQ(category(CommandType::generic), std::nullopt);

    int withAsset = 0;
    std::set<QString> assets;
    for (auto type : allCommandTypes())
        if (auto asset = assetName(type)) {
            ++withAsset;
            assets.insert(*asset);
        }
    EXPECT_EQ(withAsset, 44);
    // 44 types have an asset but only 36 assets differ, so 8 of the uses repeat an asset another
    // type already has.
    EXPECT_EQ(assets.size(), 36u);
}

TEST_F(CommandTypeCatalogue, CategoryTitlesRoundTrip) {
    const QStringList titles = {"Languages & Runtimes", "Package Managers", "Web & Frameworks",
                                "Databases", "DevOps & Cloud", "Tools & Other"};
    ASSERT_EQ(allIconCategories().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(title(allIconCategories()[i]), titles[i]);
        EXPECT_EQ(iconCategoryFromTitle(titles[i]), allIconCategories()[i]);
    }
    // Titles are matched with their case: "databases" is not "Databases".
    EXPECT_EQ(iconCategoryFromTitle(QStringLiteral("databases")), std::nullopt);
}

TEST_F(CommandTypeCatalogue, GroupsAreSortedCaseInsensitivelyAndHoldEveryTypeOnce) {
    const auto groups = groupedTypes();
    ASSERT_EQ(groups.size(), 6u);
    // The order ignores case: "Perl" comes before "PHP", and "npm" stands between "Maven" and
    // "pdm". A sort by character code would put "PHP" first and move "npm" behind "Yarn".
    const std::vector<QStringList> expected = {
        {".NET", "Bun", "Deno", "Go", "Java", "Kotlin", "Lua", "Node.js", "Perl", "PHP", "Python", "Ruby",
         "Rust", "Swift"},
        {"Bundler", "Cargo", "Composer", "Gradle", "Maven", "npm", "pdm", "pip", "pnpm", "Poetry", "uv", "Yarn"},
        {"Django", "FastAPI", "Flask", "Gatsby", "Granian", "Gunicorn", "Hugo", "Hypercorn", "Jekyll", "Next.js",
         "nginx", "Uvicorn", "Vite", "Webpack"},
        {"MongoDB", "MySQL", "PostgreSQL", "Redis", "SQLite", "Valkey"},
        {"Ansible", "AWS", "Azure", "DigitalOcean", "Docker", "Google Cloud", "Kubernetes", "Podman", "Terraform"},
        {"Bash", "FFmpeg", "Fish", "Git", "GitHub CLI", "Jest", "Make", "Mocha", "pytest", "RSpec", "Xcode", "Zsh"},
    };
    // A multiset keeps duplicates, so a total of 67 and 67 distinct types together show that no
    // type is listed twice.
    std::multiset<CommandType> all;
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].category, allIconCategories()[i]);
        EXPECT_EQ(names(groups[i].types), expected[i]) << title(groups[i].category).toStdString();
        for (auto type : groups[i].types) {
            all.insert(type);
            EXPECT_EQ(category(type), groups[i].category);
        }
    }
    EXPECT_EQ(all.size(), 67u);
    EXPECT_EQ(std::set<CommandType>(all.begin(), all.end()).size(), 67u);
    EXPECT_EQ(all.count(CommandType::generic), 0u);
}
