/*
 * Checks how terminals are identified, listed and preferred. The cases put programs or desktop
 * files into the test's own directories, then ask TerminalAppManager::availableTerminals what is
 * found there. SettingsStore resolves the preferred terminal against what is installed when it is
 * asked, so a preference can disappear while the stored setting stays. A custom terminal is built
 * by CustomTerminal::fromApplicationPath from a program or a desktop file and is listed under its
 * choice id.
 */
#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/settings/TerminalAppManager.h"
#include "tests/engine_settings/AppCatalogueSupport.h"

namespace runyard::test {
namespace {

namespace fs = std::filesystem;

// Keeps the listing order, so comparing the result checks the order as well as the members.
std::vector<std::string> ids(const std::vector<TerminalChoice>& choices) {
    std::vector<std::string> result;
    for (const auto& choice : choices)
        result.push_back(choice.id());
    return result;
}

using TerminalsTest = AppCatalogueTest;

TEST_F(TerminalsTest, BuiltInIdentifiersAreExact) {
    EXPECT_EQ(supportedTerminalFromBundleIdentifier("com.apple.Terminal"), SupportedTerminal::terminal);
    EXPECT_EQ(supportedTerminalFromBundleIdentifier("com.cmuxterm.app"), SupportedTerminal::cmux);
    // Matching is case-sensitive: a small "t" in the last part is enough to find nothing.
    EXPECT_FALSE(supportedTerminalFromBundleIdentifier("com.apple.terminal"));
    // Fatal on failure, because the next check indexes into the list.
    ASSERT_EQ(allSupportedTerminals().size(), 8u);
    EXPECT_EQ(bundleIdentifier(allSupportedTerminals()[2]), "dev.warp.Warp-Stable");
    EXPECT_FALSE(linuxProgram(SupportedTerminal::iterm2));
}

TEST_F(TerminalsTest, InstalledTerminalsAreListedInTheirOrder) {
    EXPECT_TRUE(TerminalAppManager::availableTerminals(std::nullopt).empty());
    SettingsStore store(settingsFile());
    EXPECT_FALSE(store.preferredTerminal());

    // kitty is installed first but listed second, so the order does not come from installation.
    // The program x-terminal-emulator is what makes the built-in "Terminal" available.
    installProgram("kitty");
    installProgram("x-terminal-emulator");
    auto choices = TerminalAppManager::availableTerminals(std::nullopt);
    EXPECT_EQ(ids(choices), (std::vector<std::string>{"com.apple.Terminal", "net.kovidgoyal.kitty"}));
    EXPECT_EQ(choices[0].displayName(), "Terminal");
    EXPECT_EQ(choices[0].appURL(), binDir() / "x-terminal-emulator");
    // With no preference stored, the first listed choice is used. The same store had no answer
    // before the programs were installed.
    ASSERT_TRUE(store.preferredTerminal());
    EXPECT_EQ(*store.preferredTerminal(), TerminalChoice::builtIn(SupportedTerminal::terminal));

    // A known terminal that is not installed gives no preference at all, rather than falling back
    // to one of the two installed ones.
    store.setPreferredTerminalBundleId("dev.warp.Warp-Stable");
    EXPECT_FALSE(store.preferredTerminal());
}

TEST_F(TerminalsTest, CustomTerminalIsListedWhileItsApplicationExists) {
    fs::path program = installProgram("myterm");
    CustomTerminal custom = *CustomTerminal::fromApplicationPath(program);
    EXPECT_EQ(custom.name, "myterm");
    // A plain program has no bundle identifier, so its path serves as the choice id, and the
    // preference below is stored as that path.
    EXPECT_EQ(custom.bundleIdentifier, "");
    EXPECT_EQ(custom.choiceId(), program.string());

    SettingsStore store(settingsFile());
    store.setCustomTerminal(custom);
    store.setPreferredTerminalBundleId(program.string());
    auto choices = TerminalAppManager::availableTerminals(store.customTerminal());
    EXPECT_EQ(ids(choices), std::vector<std::string>{program.string()});
    ASSERT_TRUE(store.preferredTerminal());
    EXPECT_TRUE(store.preferredTerminal()->isCustom());

    fs::remove(program);
    EXPECT_TRUE(TerminalAppManager::availableTerminals(store.customTerminal()).empty());
    EXPECT_FALSE(store.preferredTerminal());
    EXPECT_TRUE(store.customTerminal()); // still stored
}

TEST_F(TerminalsTest, DesktopFilesNameTheTerminalAndResolveItsIdentifier) {
    fs::path applications = env.dataHome() / "applications";
    // The action group comes first with a Name of its own, so taking the first Name in the file
    // would give "Ignored". The identifier is the file name without ".desktop".
    fs::path desktop = writeFile(applications / "org.example.Term.desktop",
                                 "[Desktop Action new]\nName=Ignored\n[Desktop Entry]\nType=Application\n"
                                 "Name=Example Term\nExec=term\n");
    std::optional<CustomTerminal> custom = CustomTerminal::fromApplicationPath(desktop);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->name, "Example Term");
    EXPECT_EQ(custom->bundleIdentifier, "org.example.Term");
    // Found through its identifier even when the stored path is gone.
    custom->appPath = (env.root() / "moved.desktop").string();
    EXPECT_EQ(custom->appURL(), desktop);
    EXPECT_EQ(ids(TerminalAppManager::availableTerminals(custom)),
              std::vector<std::string>{"org.example.Term"});
    EXPECT_FALSE(CustomTerminal::fromApplicationPath(env.root() / "nothing-here"));

    // A custom terminal whose id is a built-in one that is installed is not listed twice.
    installProgram("kitty");
    // The path and the identifier both point to the installed kitty, so the custom entry gives way
    // to the built-in one.
    CustomTerminal kittyPath{"Kitty again", "", (binDir() / "kitty").string(), "", ""};
    kittyPath.bundleIdentifier = "net.kovidgoyal.kitty";
    EXPECT_EQ(ids(TerminalAppManager::availableTerminals(kittyPath)),
              std::vector<std::string>{"net.kovidgoyal.kitty"});
}

TEST_F(TerminalsTest, CustomTerminalJsonNeedsAllFiveKeys) {
    CustomTerminal terminal{"n", "b", "/p", "o", "r"};
    nlohmann::ordered_json json = terminal.toJson();
    EXPECT_EQ(json.dump(),
              R"({"name":"n","bundleIdentifier":"b","appPath":"/p","openArguments":"o","runArguments":"r"})");
    EXPECT_EQ(CustomTerminal::fromJson(nlohmann::json::parse(json.dump())), terminal);
    // The text is parsed again into a separate object, so erasing one key leaves the other four
    // valid.
    nlohmann::json missing = nlohmann::json::parse(json.dump());
    missing.erase("runArguments");
    EXPECT_ANY_THROW(CustomTerminal::fromJson(missing));
    EXPECT_NE(TerminalChoice::builtIn(SupportedTerminal::kitty), TerminalChoice::custom(terminal));
}

} // namespace
} // namespace runyard::test
