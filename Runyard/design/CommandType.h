#pragma once
// The closed catalogue of command kinds a command's icon is chosen from: raw values (the stored form
// of a chosen icon), display names, categories, symbol names and image asset names. QtCore only.
#include <QString>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace runyard::design {

// In catalogue order; that order is also the order of allCommandTypes(). `generic` is last.
enum class CommandType {
    python, node, ruby, go, rust, java, php, perl, lua, dotnet, swift, kotlin, xcode, bun, deno,
    npm, yarn, pnpm, pip, cargo, maven, gradle, composer, bundler, poetry, pdm, uv,
    docker, podman, kubectl, terraform, ansible, aws, digitalocean, gcloud, azure,
    nginx, hugo, jekyll, gatsby, next, vite, webpack, uvicorn, gunicorn, hypercorn, granian, flask,
    django, fastapi,
    postgres, mysql, redis, valkey, mongodb, sqlite,
    git, gh, bash, zsh, fish, make, ffmpeg, pytest, jest, mocha, rspec,
    generic
};

inline constexpr int commandTypeCount = 68;

// The groups of an icon picker, in this order.
enum class IconCategory { languages, packageManagers, webFrameworks, databases, devops, tools };

inline constexpr int iconCategoryCount = 6;

// Every type, in catalogue order.
std::span<const CommandType> allCommandTypes();
// Every category, in order.
std::span<const IconCategory> allIconCategories();

// The case name, e.g. "python", "digitalocean", "generic".
QString rawValue(CommandType type);
// The type whose raw value equals `raw` exactly (case-sensitive); nothing for any other text.
std::optional<CommandType> commandTypeFromRawValue(const QString& raw);
std::optional<CommandType> commandTypeFromRawValue(const std::string& raw);
// The human name, e.g. "Node.js", ".NET", "Generic".
QString displayName(CommandType type);
// The type's group; nothing for `generic`.
std::optional<IconCategory> category(CommandType type);
// The name of the type's symbol glyph, e.g. "cube.box"; "terminal.fill" for `generic`.
QString symbolName(CommandType type);
// The name of the type's badge image, e.g. "icon-rust" for both rust and cargo; nothing when the
// type has none.
std::optional<QString> assetName(CommandType type);

// The group heading, e.g. "Languages & Runtimes".
QString title(IconCategory category);
// The category whose title matches exactly; nothing otherwise.
std::optional<IconCategory> iconCategoryFromTitle(const QString& title);

struct CommandTypeGroup {
    IconCategory category;
    std::vector<CommandType> types;
};

// One group per category in category order, each with its types (never `generic`) sorted by display
// name with the current locale's case-insensitive collation (stable). Rebuilt on every call.
std::vector<CommandTypeGroup> groupedTypes();

} // namespace runyard::design
