#pragma once
// A private HOME/XDG tree with a custom storage folder, and small helpers for the catalogue tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shared/catalogue/CatalogueDatabase.h"
#include "tests/support/TempEnvironment.h"

namespace runyard::test {

class CatalogueTest : public ::testing::Test {
  protected:
    std::filesystem::path storage() const { return env.root() / "storage"; }
    StorageLocation location() const { return StorageLocation::custom(storage().string()); }
    std::filesystem::path catalogueFile() const { return storage() / catalogueFileName; }

    // An opened and migrated catalogue; fails the test when it does not open.
    CatalogueDatabase openCatalogue() {
        CatalogueDatabase database(location());
        EXPECT_TRUE(database.dbQueue()) << "the catalogue did not open";
        return database;
    }

    static CommandConfig command(const std::string& name, int64_t sortOrder = 0) {
        CommandConfig config;
        config.name = name;
        config.command = "echo " + name;
        config.sortOrder = sortOrder;
        return config;
    }

    static std::vector<std::string> names(const std::vector<CommandConfig>& commands) {
        std::vector<std::string> result;
        for (const auto& c : commands)
            result.push_back(c.name);
        return result;
    }

    TempEnvironment env;
};

inline std::filesystem::perms permissionsOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}

} // namespace runyard::test
