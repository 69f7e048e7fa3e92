// The editor's form rules: trimming, messages, completeness, the saved record and the import rules.
#include <gtest/gtest.h>

#include "Runyard/editor/CommandForm.h"
#include "Runyard/design/HorizontalSpace.h"
#include "Runyard/editor/FieldText.h"
#include "tests/support/TempEnvironment.h"

namespace runyard::editor {
namespace {

// Fixed answers in place of a look at the disk, so the rules can be tested with any path.
const DirectoryTest exists = [](const QString&) { return true; };
const DirectoryTest missing = [](const QString&) { return false; };

TEST(FieldText, TrimsHorizontalSpaceButNeverLineBreaks) {
    // Tabs, no-break spaces and the em space U+2003 all count as horizontal space.
    EXPECT_EQ(design::trimHorizontalSpace(QString::fromUtf8("\t\u00a0 ls \u2003")), "ls");
    EXPECT_EQ(design::trimHorizontalSpace("  npm start\n"), "npm start\n");
    // Trimming stops at the first character that is not horizontal space. Here that is a line
    // break at both ends, so the spaces behind it stay.
    EXPECT_EQ(design::trimHorizontalSpace("\n x \n"), "\n x \n");
    // Unlike trimming, the blank test also looks past line breaks, including the Unicode line and
    // paragraph separators.
    EXPECT_TRUE(isBlank(QString::fromUtf8(" \u00a0\t\n\r\u2028\u2029")));
    EXPECT_FALSE(isBlank(QString::fromUtf8("\u00a0a")));
}

TEST(CommandFormValidate, MessagesInOrder) {
    CommandForm form;
    // A fresh form gets no message about its directory, because that field does not start out
    // blank.
    EXPECT_EQ(validate(form, exists), (QStringList{"Name is required", "Command is required"}));
    form.name = QString::fromUtf8("\u00a0\u00a0");
    form.commandText = "\n\n";
    form.workingDirectory = " \t";
    EXPECT_EQ(validate(form, exists),
              (QStringList{"Name is required", "Command is required", "Working directory is required"}));
    EXPECT_FALSE(isFormComplete(form));

    form.name = "Web";
    form.commandText = "npm start";
    form.workingDirectory = "/tmp ";
    // Captures the path that validate() passes on. "/tmp " with its space names a different folder
    // from "/tmp", so it must arrive untrimmed.
    QString tested;
    EXPECT_EQ(validate(form, [&](const QString& path) { tested = path; return false; }),
              QStringList{"Working directory does not exist"});
    EXPECT_EQ(tested, "/tmp "); // as typed
    // Completeness looks only at whether the fields are filled. A folder that does not exist gives
    // a message but leaves the form complete.
    EXPECT_TRUE(isFormComplete(form));
    EXPECT_TRUE(validate(form, exists).isEmpty());
}

TEST(CommandFormValidate, RealDirectoryTestExpandsTilde) {
    runyard::test::TempEnvironment env;
    std::filesystem::create_directories(env.home() / "proj");
    CommandForm form;
    form.name = "a";
    form.commandText = "b";
    form.workingDirectory = "~/proj";
    EXPECT_TRUE(validate(form).isEmpty());
    form.workingDirectory = "~/proj ";
    EXPECT_EQ(validate(form), QStringList{"Working directory does not exist"});
    // Only the user's own "~" is expected to lead to a folder here; the name of an unknown user
    // must not fall back to the home folder.
    form.workingDirectory = "~nosuchuser";
    EXPECT_EQ(validate(form), QStringList{"Working directory does not exist"});
}

TEST(CommandFormRecord, NewRecordTrimsOnlyWhatItShould) {
    CommandForm form;
    form.name = QString::fromUtf8("\u00a0 Web \t");
    form.commandText = "  npm start\n";
    form.preCommand = "  \t ";
    form.workingDirectory = "~/proj ";
    form.autoRestart = false;
    form.restartDelaySeconds = -7;
    form.environmentVariables = {{" K ", " v "}};
    form.customIconType = "node";
    // nullopt means there is no record to build on. The name is trimmed at both ends, the command
    // loses its leading spaces but keeps its line break, and the blank pre-command becomes no
    // value. The directory and the variables are taken exactly as typed.
    const CommandConfig record = buildRecord(form, std::nullopt);
    EXPECT_EQ(record.name, "Web");
    EXPECT_EQ(record.command, "npm start\n");
    EXPECT_FALSE(record.preCommand);
    EXPECT_EQ(record.workingDirectory, "~/proj ");
    EXPECT_EQ(record.restartDelaySeconds, -7);
    EXPECT_EQ(record.environmentVariables, (EnvironmentVariables{{" K ", " v "}}));
    EXPECT_EQ(record.customIconType, std::optional<std::string>("node"));
    EXPECT_FALSE(record.lastRunAt);
}

TEST(CommandFormRecord, EditKeepsTheCurrentRecordsOwnFields) {
    CommandConfig opened;
    opened.name = "Old";
    opened.command = "old";
    opened.sortOrder = 3;
    opened.customIconType = "notAType";
    opened.preCommand = "git pull";
    // Meanwhile the command ran and moved in the sidebar: the state holds a newer record.
    CommandConfig current = opened;
    current.sortOrder = 9;
    current.lastRunAt = platform::now();
    // An unrelated record comes first, so the lookup has to match the opened command by its
    // identity and not take the first entry.
    const std::vector<CommandConfig> saved{CommandConfig{}, current};
    ASSERT_EQ(currentRecord(saved, opened), current);
    // If the command is no longer in the list, the copy it was opened with serves instead; with no
    // opened command there is no record, whatever the list holds.
    EXPECT_EQ(currentRecord({}, opened), opened);
    EXPECT_FALSE(currentRecord(saved, std::nullopt));

    CommandForm form = CommandForm::fromCommand(opened);
    EXPECT_EQ(form.preCommand, "git pull");
    form.name = "New";
    // The form comes from the opened copy but is applied to the current record: the name is the
    // form's "New", while the sort order is the current 9 and not the opened 3.
    const CommandConfig record = buildRecord(form, currentRecord(saved, opened));
    EXPECT_EQ(record.id, opened.id);
    EXPECT_EQ(record.name, "New");
    EXPECT_EQ(record.sortOrder, 9);
    EXPECT_EQ(record.lastRunAt, current.lastRunAt);
    EXPECT_EQ(record.createdAt, opened.createdAt);
    EXPECT_EQ(record.customIconType, std::optional<std::string>("notAType")); // unknown type kept
    EXPECT_EQ(record.preCommand, std::optional<std::string>("git pull"));
}

TEST(CommandFormImport, AutomaticImportRules) {
    runyard::test::TempEnvironment env;
    const auto dir = env.root() / "proj";
    runyard::test::writeFile(dir / ".env", "A=1\n");
    CommandForm form;
    form.workingDirectory = QString::fromStdString(dir.string());
    // The second argument tells whether an import has already happened during this opening.
    EXPECT_EQ(autoImportVariables(form, false), (EnvironmentVariables{{"A", "1"}}));
    EXPECT_FALSE(autoImportVariables(form, true));          // once per opening
    // The folder does exist on disk; the test passed in says otherwise, and its answer is the one
    // that counts.
    EXPECT_FALSE(autoImportVariables(form, false, missing)); // not an existing folder
    form.environmentVariables = {{"X", "1"}};
    EXPECT_FALSE(autoImportVariables(form, false)); // variables present
    form.environmentVariables.clear();
    form.workingDirectory += "/nothing";
    // Even when the directory test says yes, a folder without env files gives no value rather than
    // an empty set, so the caller can tell that nothing was imported.
    EXPECT_FALSE(autoImportVariables(form, false, exists));

    EXPECT_EQ(importNotice(1, true), "Imported 1 variable from .env");
    EXPECT_EQ(importNotice(3, true), "Imported 3 variables from .env");
    EXPECT_EQ(importNotice(1, false), "Imported 1 variable");
    EXPECT_EQ(importNotice(4, false), "Imported 4 variables");
}

} // namespace
} // namespace runyard::editor
