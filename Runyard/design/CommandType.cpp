/*
 * Answers questions about command types from one constant table with a row per type. Lookups by
 * type index the table directly with the enum value, so the rows must stand in the same order as
 * the enumerators. The way back from stored text goes through a hash built from the table on first
 * use. The category list drives both the title lookup and the grouping, which scans the table once
 * per category and sorts what it finds.
 */
#include "Runyard/design/CommandType.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <array>

namespace runyard::design {
namespace {

using C = IconCategory;

// One row of the catalogue. The strings point to literals, so a row owns nothing. The raw, symbol
// and asset texts are decoded as Latin-1 and must stay within it, while the display name is read
// as UTF-8.
struct TypeInfo {
    CommandType type;
    const char* raw;
    const char* display;
    std::optional<IconCategory> category;
    const char* symbol;
    const char* asset; // nullptr: no badge image
};

// Shared by seven language rows, so a change here changes the symbol of all of them.
constexpr const char* codeSymbol = "chevron.left.forwardslash.chevron.right";

// The catalogue, in case order.
const std::array<TypeInfo, commandTypeCount> catalogue = {{
    {CommandType::python, "python", "Python", C::languages, codeSymbol, "icon-python"},
    {CommandType::node, "node", "Node.js", C::languages, "cube.box", "icon-node"},
    {CommandType::ruby, "ruby", "Ruby", C::languages, codeSymbol, "icon-ruby"},
    {CommandType::go, "go", "Go", C::languages, "hare", "icon-go"},
    {CommandType::rust, "rust", "Rust", C::languages, "gearshape.2", "icon-rust"},
    {CommandType::java, "java", "Java", C::languages, "cup.and.saucer", "icon-java"},
    {CommandType::php, "php", "PHP", C::languages, codeSymbol, "icon-php"},
    {CommandType::perl, "perl", "Perl", C::languages, codeSymbol, "icon-perl"},
    {CommandType::lua, "lua", "Lua", C::languages, codeSymbol, "icon-lua"},
    {CommandType::dotnet, "dotnet", ".NET", C::languages, "square.grid.3x3", "icon-dotnet"},
    {CommandType::swift, "swift", "Swift", C::languages, codeSymbol, nullptr},
    {CommandType::kotlin, "kotlin", "Kotlin", C::languages, codeSymbol, nullptr},
    {CommandType::xcode, "xcode", "Xcode", C::tools, "hammer", "icon-xcode"},
    {CommandType::bun, "bun", "Bun", C::languages, "cube.box", "icon-bun"},
    {CommandType::deno, "deno", "Deno", C::languages, "cube.box", "icon-deno"},
    {CommandType::npm, "npm", "npm", C::packageManagers, "cube.box", "icon-npm"},
    {CommandType::yarn, "yarn", "Yarn", C::packageManagers, "cube.box", "icon-yarn"},
    {CommandType::pnpm, "pnpm", "pnpm", C::packageManagers, "cube.box", "icon-pnpm"},
    {CommandType::pip, "pip", "pip", C::packageManagers, "shippingbox", nullptr},
    {CommandType::cargo, "cargo", "Cargo", C::packageManagers, "gearshape.2", "icon-rust"},
    {CommandType::maven, "maven", "Maven", C::packageManagers, "hammer", nullptr},
    {CommandType::gradle, "gradle", "Gradle", C::packageManagers, "hammer", nullptr},
    {CommandType::composer, "composer", "Composer", C::packageManagers, "hammer", nullptr},
    {CommandType::bundler, "bundler", "Bundler", C::packageManagers, "hammer", nullptr},
    {CommandType::poetry, "poetry", "Poetry", C::packageManagers, "shippingbox", nullptr},
    {CommandType::pdm, "pdm", "pdm", C::packageManagers, "shippingbox", nullptr},
    {CommandType::uv, "uv", "uv", C::packageManagers, "shippingbox", nullptr},
    {CommandType::docker, "docker", "Docker", C::devops, "shippingbox", "icon-docker"},
    {CommandType::podman, "podman", "Podman", C::devops, "shippingbox", "icon-podman"},
    {CommandType::kubectl, "kubectl", "Kubernetes", C::devops, "square.stack.3d.up", "icon-kubectl"},
    {CommandType::terraform, "terraform", "Terraform", C::devops, "server.rack", nullptr},
    {CommandType::ansible, "ansible", "Ansible", C::devops, "server.rack", nullptr},
    {CommandType::aws, "aws", "AWS", C::devops, "cloud", "icon-aws"},
    {CommandType::digitalocean, "digitalocean", "DigitalOcean", C::devops, "cloud", "icon-digitalocean"},
    {CommandType::gcloud, "gcloud", "Google Cloud", C::devops, "cloud", nullptr},
    {CommandType::azure, "azure", "Azure", C::devops, "cloud", nullptr},
    {CommandType::nginx, "nginx", "nginx", C::webFrameworks, "globe", "icon-nginx"},
    {CommandType::hugo, "hugo", "Hugo", C::webFrameworks, "globe", "icon-hugo"},
    {CommandType::jekyll, "jekyll", "Jekyll", C::webFrameworks, "globe", nullptr},
    {CommandType::gatsby, "gatsby", "Gatsby", C::webFrameworks, "globe", nullptr},
    {CommandType::next, "next", "Next.js", C::webFrameworks, "globe", "icon-nextjs"},
    {CommandType::vite, "vite", "Vite", C::webFrameworks, "globe", "icon-vite"},
    {CommandType::webpack, "webpack", "Webpack", C::webFrameworks, "globe", "icon-webpack"},
    {CommandType::uvicorn, "uvicorn", "Uvicorn", C::webFrameworks, "network", "icon-python"},
    {CommandType::gunicorn, "gunicorn", "Gunicorn", C::webFrameworks, "network", "icon-python"},
    {CommandType::hypercorn, "hypercorn", "Hypercorn", C::webFrameworks, "network", "icon-python"},
    {CommandType::granian, "granian", "Granian", C::webFrameworks, "network", "icon-python"},
    {CommandType::flask, "flask", "Flask", C::webFrameworks, "network", "icon-flask"},
    {CommandType::django, "django", "Django", C::webFrameworks, "network", "icon-django"},
    {CommandType::fastapi, "fastapi", "FastAPI", C::webFrameworks, "network", nullptr},
    {CommandType::postgres, "postgres", "PostgreSQL", C::databases, "cylinder", "icon-postgres"},
    {CommandType::mysql, "mysql", "MySQL", C::databases, "cylinder", "icon-mysql"},
    {CommandType::redis, "redis", "Redis", C::databases, "cylinder", "icon-valkey"},
    {CommandType::valkey, "valkey", "Valkey", C::databases, "cylinder", "icon-valkey"},
    {CommandType::mongodb, "mongodb", "MongoDB", C::databases, "cylinder", "icon-mongodb"},
    {CommandType::sqlite, "sqlite", "SQLite", C::databases, "cylinder", nullptr},
    {CommandType::git, "git", "Git", C::tools, "arrow.triangle.branch", "icon-git"},
    {CommandType::gh, "gh", "GitHub CLI", C::tools, "arrow.triangle.branch", "icon-github"},
    {CommandType::bash, "bash", "Bash", C::tools, "terminal", "icon-shell"},
    {CommandType::zsh, "zsh", "Zsh", C::tools, "terminal", "icon-shell"},
    {CommandType::fish, "fish", "Fish", C::tools, "terminal", "icon-shell"},
    {CommandType::make, "make", "Make", C::tools, "hammer", nullptr},
    {CommandType::ffmpeg, "ffmpeg", "FFmpeg", C::tools, "film", "icon-ffmpeg"},
    {CommandType::pytest, "pytest", "pytest", C::tools, "checkmark.circle", nullptr},
    {CommandType::jest, "jest", "Jest", C::tools, "checkmark.circle", nullptr},
    {CommandType::mocha, "mocha", "Mocha", C::tools, "checkmark.circle", nullptr},
    {CommandType::rspec, "rspec", "RSpec", C::tools, "checkmark.circle", nullptr},
    {CommandType::generic, "generic", "Generic", std::nullopt, "terminal.fill", nullptr},
}};

// Indexes without a bounds check, from python at 0 to generic at 67, so the argument must be a
// real enumerator. A new type needs its enumerator, its row at the same position and a higher
// commandTypeCount; with too few rows the array would still compile, and its last entries would
// hold null strings.
const TypeInfo& info(CommandType type) {
    return catalogue[static_cast<size_t>(type)];
}

// Copies the type column once. The list has to be static because allCommandTypes() hands out a
// span that points into it.
const std::array<CommandType, commandTypeCount>& typeList() {
    static const auto list = [] {
        std::array<CommandType, commandTypeCount> result{};
        for (size_t i = 0; i < catalogue.size(); ++i) result[i] = catalogue[i].type;
        return result;
    }();
    return list;
}

// This order is the order of the groups and of allIconCategories(). A category left out here would
// get no group, and its title would not be recognised.
const std::array<IconCategory, iconCategoryCount> categories = {
    C::languages, C::packageManagers, C::webFrameworks, C::databases, C::devops, C::tools};

const char* categoryTitle(IconCategory category) {
    switch (category) {
    case C::languages: return "Languages & Runtimes";
    case C::packageManagers: return "Package Managers";
    case C::webFrameworks: return "Web & Frameworks";
    case C::databases: return "Databases";
    case C::devops: return "DevOps & Cloud";
    case C::tools: return "Tools & Other";
    }
    // Reached only for a value outside the enumeration, as each category returns from the switch.
    return "";
}

// Maps raw values back to types. Raw values must be unique, since a second insert of the same key
// replaces the first and the earlier type could no longer be found.
const QHash<QString, CommandType>& rawIndex() {
    static const auto index = [] {
        QHash<QString, CommandType> result;
        for (const auto& entry : catalogue) result.insert(QString::fromLatin1(entry.raw), entry.type);
        return result;
    }();
    return index;
}

} // namespace

std::span<const CommandType> allCommandTypes() {
    return typeList();
}

std::span<const IconCategory> allIconCategories() {
    return categories;
}

// This text is the stored form of a chosen icon, so changing a row's raw value means that choices
// saved under the old one are no longer found.
QString rawValue(CommandType type) {
    return QString::fromLatin1(info(type).raw);
}

std::optional<CommandType> commandTypeFromRawValue(const QString& raw) {
    const auto& index = rawIndex();
    auto found = index.constFind(raw);
    if (found == index.constEnd()) return std::nullopt;
    return *found;
}

// Reads the bytes as UTF-8 and then follows the same exact lookup as the QString overload.
std::optional<CommandType> commandTypeFromRawValue(const std::string& raw) {
    return commandTypeFromRawValue(QString::fromStdString(raw));
}

QString displayName(CommandType type) {
    return QString::fromUtf8(info(type).display);
}

std::optional<IconCategory> category(CommandType type) {
    return info(type).category;
}

QString symbolName(CommandType type) {
    return QString::fromLatin1(info(type).symbol);
}

// Several types can share an asset, as uvicorn and gunicorn do with "icon-python", so an asset
// name does not identify a type.
std::optional<QString> assetName(CommandType type) {
    if (!info(type).asset) return std::nullopt;
    return QString::fromLatin1(info(type).asset);
}

QString title(IconCategory category) {
    return QString::fromUtf8(categoryTitle(category));
}

// Compares with the very texts that title() returns, so a reworded heading also changes what is
// accepted here.
std::optional<IconCategory> iconCategoryFromTitle(const QString& title) {
    for (auto category : categories)
        if (title == QString::fromUtf8(categoryTitle(category))) return category;
    return std::nullopt;
}

std::vector<CommandTypeGroup> groupedTypes() {
    // Made on each call, so the sorting follows the default locale in force at that moment.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<CommandTypeGroup> groups;
    groups.reserve(categories.size());
    for (auto group : categories) {
        CommandTypeGroup entry{group, {}};
        // An empty optional never equals a category, which is what keeps generic out of every
        // group.
        for (const auto& type : catalogue)
            if (type.category == group) entry.types.push_back(type.type);
        // Ignoring case puts "npm" ahead of "Poetry" in an English locale, where a plain
        // code-point comparison would put it after all the capitalised names. Names that compare
        // equal keep their catalogue order, because the sort is stable and the types were added in
        // that order.
        std::stable_sort(entry.types.begin(), entry.types.end(), [&](CommandType a, CommandType b) {
            return collator.compare(displayName(a), displayName(b)) < 0;
        });
        groups.push_back(std::move(entry));
    }
    return groups;
}

} // namespace runyard::design
