// .env parsing, reading and merging.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <gtest/gtest.h>

#include "Runyard/editor/EnvFileLoader.h"
#include "tests/support/TempEnvironment.h"

namespace runyard::editor {
namespace {

using runyard::test::TempEnvironment;
using runyard::test::writeFile;

// One input line and the single pair it must give. The value is not looked at when the key is
// null.
struct LineCase {
    const char* line;
    const char* key; // nullptr: the line is skipped
    const char* value;
};

TEST(EnvFileLoaderParse, EachLineFormGivesItsKeyAndValue) {
    // The first "=" splits the line, so OPTS=a=b=c gives "a=b=c". A "#" starts a note only after a
    // space within the value: "value#hash" stays whole, and so does "# note" once the space before
    // it is trimmed. Quotes are removed only when a matching pair encloses the whole value, which
    // is why a quoted value followed by a note keeps them.
    const LineCase cases[] = {
        {"PORT=3000", "PORT", "3000"},
        {"export NODE_ENV=production", "NODE_ENV", "production"},
        {"   PORT = 3000   ", "PORT", "3000"},
        {"\t PORT=3000\u00a0", "PORT", "3000"},
        {"OPTS=a=b=c", "OPTS", "a=b=c"},
        {"NAME=\"two words\"", "NAME", "two words"},
        {"NAME='two words'", "NAME", "two words"},
        {"NAME=\"a # b\"", "NAME", "a # b"},
        {"NAME=value # note", "NAME", "value"},
        {"NAME=value#hash", "NAME", "value#hash"},
        {"NAME= # note", "NAME", "# note"},
        {"NAME=\"quoted\" # note", "NAME", "\"quoted\""},
        {"NAME=\"mixed'", "NAME", "\"mixed'"},
        {"NAME=\"", "NAME", "\""},
        {"NAME=\"\"", "NAME", ""},
        {"NAME=", "NAME", ""},
        {"export    SPACED=1", "SPACED", "1"},
        {"MY KEY=x", "MY KEY", "x"},
        {"=value", nullptr, nullptr},
        {"JUST_A_WORD", nullptr, nullptr},
        {"# PORT=1", nullptr, nullptr},
        {"export", nullptr, nullptr},
        {"   ", nullptr, nullptr},
    };
    for (const LineCase& c : cases) {
        // Adds the input line to any failure message, since all cases share the same checks.
        SCOPED_TRACE(c.line);
        const EnvironmentVariables parsed = EnvFileLoader::parse(QString::fromUtf8(c.line));
        if (!c.key) {
            EXPECT_TRUE(parsed.empty());
            continue;
        }
        // Must stop the test on failure, because begin() of an empty map may not be dereferenced.
        ASSERT_EQ(parsed.size(), 1u);
        EXPECT_EQ(parsed.begin()->first, c.key);
        EXPECT_EQ(parsed.begin()->second, c.value);
    }
}

TEST(EnvFileLoaderParse, CrlfFilesRepeatedKeysAndLineBreaksInsideValues) {
    // The carriage return has to go before quotes are handled, or B's value would not end in its
    // quote. A appears twice and the later line wins, so it becomes 2.
    const EnvironmentVariables crlf = EnvFileLoader::parse("A=1\r\nB=\"x\"\r\n\r\nA=2\r\n");
    EXPECT_EQ(crlf, (EnvironmentVariables{{"A", "2"}, {"B", "x"}}));
    // A value never continues on the next line.
    EXPECT_EQ(EnvFileLoader::parse("A=\"one\ntwo\""), (EnvironmentVariables{{"A", "\"one"}}));
}

// Gives each test a project folder of its own inside a temporary environment, empty until the test
// writes to it.
class EnvFileLoaderFiles : public ::testing::Test {
  protected:
    QString dir() const { return QString::fromStdString((env.root() / "project").string()); }
    std::filesystem::path path(const char* name) const { return env.root() / "project" / name; }
    void SetUp() override { std::filesystem::create_directories(env.root() / "project"); }
    TempEnvironment env;
};

TEST_F(EnvFileLoaderFiles, LaterFilesOverrideEarlierOnesAndTildeExpands) {
    writeFile(path(".env"), "A=1\nB=1\n");
    writeFile(path(".env.local"), "B=2\n");
    writeFile(path(".env.production"), "C=3\n");
    // The candidates are listed in the order they are loaded, which decides the winner: B is 1 in
    // the first file and 2 in the second, so 2 remains.
    EXPECT_EQ(EnvFileLoader::candidateFiles(dir()),
              (QStringList{dir() + "/.env", dir() + "/.env.local", dir() + "/.env.production"}));
    EXPECT_EQ(EnvFileLoader::loadAll(dir()), (EnvironmentVariables{{"A", "1"}, {"B", "2"}, {"C", "3"}}));

    writeFile(env.home() / ".env", "HOME_VAR=yes\n");
    EXPECT_EQ(EnvFileLoader::loadAll("~"), (EnvironmentVariables{{"HOME_VAR", "yes"}}));
}

TEST_F(EnvFileLoaderFiles, NothingToLoad) {
    EXPECT_TRUE(EnvFileLoader::candidateFiles(dir()).isEmpty());
    EXPECT_FALSE(EnvFileLoader::loadAll(dir()));
    writeFile(path(".env"), "# only a comment\n\n   \n");
    // A candidate exists and is read, but it holds no variables. The result is no value, the same
    // as with no file at all.
    EXPECT_FALSE(EnvFileLoader::loadAll(dir()));
    EXPECT_FALSE(EnvFileLoader::loadAll(dir() + "/missing"));
}

TEST_F(EnvFileLoaderFiles, UnreadableFilesAreSkippedWithoutBlocking) {
    // A folder of a candidate's name exists (so it is a candidate) but is not read.
    std::filesystem::create_directories(path(".env"));
    // A FIFO with no writer would block a plain open for reading.
    ASSERT_EQ(::mkfifo(path(".env.local").c_str(), 0600), 0);
    // Not UTF-8.
    writeFile(path(".env.development"), std::string("BAD=\xff\xfe\n"));
    // Candidates are chosen by existence alone, so all three appear here although none of them can
    // be read.
    EXPECT_EQ(EnvFileLoader::candidateFiles(dir()).size(), 3);
    EXPECT_FALSE(EnvFileLoader::loadAll(dir()));
    for (const char* name : {".env", ".env.local", ".env.development"})
        EXPECT_FALSE(EnvFileLoader::readTextFile(QString::fromStdString(path(name).string()))) << name;
    // A device that never reaches an end. It must be refused, not read until memory runs out.
    EXPECT_FALSE(EnvFileLoader::readTextFile("/dev/zero"));
    EXPECT_FALSE(EnvFileLoader::readTextFile(dir() + "/missing"));

    writeFile(path(".env.production"), "OK=1\n");
    // The three unreadable candidates are passed over one by one and do not stop the good file
    // from being loaded.
    EXPECT_EQ(EnvFileLoader::loadAll(dir()), (EnvironmentVariables{{"OK", "1"}}));
}

TEST_F(EnvFileLoaderFiles, SizeLimitAndByteOrderMark) {
    std::string exact = "A=1\n";
    // Pads the text to exactly the limit, which is still accepted. One byte more, in the next
    // file, is refused.
    exact.resize(size_t(EnvFileLoader::maximumFileSize), '#');
    writeFile(path("exact"), exact);
    EXPECT_TRUE(EnvFileLoader::readTextFile(QString::fromStdString(path("exact").string())));
    writeFile(path("huge"), exact + "#");
    EXPECT_FALSE(EnvFileLoader::readTextFile(QString::fromStdString(path("huge").string())));

    // The three leading bytes are the UTF-8 byte order mark. Left in the text, it would become
    // part of the first key, which would then no longer equal "KEY".
    writeFile(path(".env"), "\xEF\xBB\xBFKEY=v\n");
    const auto text = EnvFileLoader::readTextFile(QString::fromStdString(path(".env").string()));
    ASSERT_TRUE(text);
    EXPECT_EQ(EnvFileLoader::parse(*text), (EnvironmentVariables{{"KEY", "v"}}));
}

} // namespace
} // namespace runyard::editor
