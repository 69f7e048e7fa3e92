// Detection of a command's type from its text: normalisation, table order, anchoring and the
// user's chosen type.
#include <gtest/gtest.h>

#include <QStringList>
#include <set>

#include "Runyard/design/CommandTypeDetection.h"

using namespace runyard::design;

namespace {

// Exercises the guess of a command's type from its text. baseCommand reduces the text to the part
// that begins with the program name, patterns are then tried in table order, and generic is the
// answer when none matches. detectCommandType adds a cache and lets a valid chosen type override
// the text, while detectCommandTypeUncached must give the same answers without the cache. A full
// scan over the patterns serves as the reference for the shortcuts. The cache outlives a single
// test, so the test that measures its size clears it first.
struct Case {
    const char* text;
    CommandType expected;
};

} // namespace

TEST(CommandTypeDetection, DetectsFromTheCommandText) {
    // For example, "./manage.py runserver" is reduced to "manage.py runserver" and matches django,
    // while "python3 manage.py runserver" matches the earlier python entry first. "env PORT=3000
    // node server.js" loses only its "env ", so the assignment still stands where a program name
    // is looked for and the result is generic.
    const Case cases[] = {
        // Table order: the interpreter wins over "manage.py" anywhere.
        {"python3 manage.py runserver", CommandType::python},
        {"./manage.py runserver", CommandType::django},
        // Paths, env and case.
        {"/usr/bin/env python3 server.py", CommandType::python},
        {"./venv/bin/python app.py", CommandType::python},
        {"PYTHON app.py", CommandType::python},
        {"python", CommandType::python},
        {"python3.12 -m app", CommandType::python},
        {"env  python app.py", CommandType::python},
        {"~/bin/uvicorn main:app", CommandType::uvicorn},
        // Assignments, cd and env with assignments are not skipped.
        {"env PORT=3000 node server.js", CommandType::generic},
        {"NODE_ENV=production node server.js", CommandType::generic},
        {"cd web && npm run dev", CommandType::generic},
        // First word decides; "\s" needs a blank after the name.
        {"uv run uvicorn app:app", CommandType::uv},
        {"uvicorn app:app --reload", CommandType::uvicorn},
        {"uvicorn", CommandType::generic},
        {"nodemon server.js", CommandType::generic},
        {"node", CommandType::node},
        {"npx vite", CommandType::npm},
        {"vitest", CommandType::vite},
        {"bundle exec rails s", CommandType::bundler},
        {"rails server", CommandType::ruby},
        {"ansible-playbook site.yml", CommandType::ansible},
        {"docker compose up", CommandType::docker},
        {"docker-compose up", CommandType::docker},
        {"/opt/homebrew/bin/redis-server", CommandType::redis},
        {"redis", CommandType::generic},
        {"pg_ctl start", CommandType::postgres},
        {"pg_dump db", CommandType::postgres},
        {"postgres -D /data", CommandType::generic},
        {"mongodump --out x", CommandType::mongodb},
        {"mongosh", CommandType::generic},
        {"./gradlew bootRun", CommandType::generic},
        {"go run .", CommandType::go},
        {"cargo watch -x run", CommandType::cargo},
        {"perl script.pl", CommandType::perl},
        {"xcodebuild -scheme App", CommandType::xcode},
        // Blank input: no pattern is tried.
        {"", CommandType::generic},
        {"   \t  ", CommandType::generic},
        // Surrounding horizontal white space is trimmed, also non-breaking spaces.
        {"\t  npm run dev  ", CommandType::npm},
        {"\u00a0node server.js", CommandType::node},
        // Case-insensitive in the Unicode sense: the Kelvin sign is a "k", the long s an "s".
        {"\u212Aubectl get pods", CommandType::kubectl},
        {"ſwift run", CommandType::swift},
        {"énode x", CommandType::generic},
        // A "/env " later in the line cuts there too.
        {"sudo /usr/bin/env ruby app.rb", CommandType::ruby},
    };
    for (const auto& c : cases) {
        // The table holds characters outside ASCII, such as the Kelvin sign, so the bytes must be
        // decoded as UTF-8 before any pattern sees them.
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(rawValue(detectCommandTypeUncached(text)), rawValue(c.expected)) << c.text;
        // The cached function must agree with the table too, whether or not this text was stored
        // by an earlier call.
        EXPECT_EQ(rawValue(detectCommandType(text)), rawValue(c.expected)) << c.text << " (cached)";
    }
}

// The choice is looked up by its exact raw value. "docker" beats both a python command and a
// missing text, whereas "Docker" and "nope" name no type and detection from the text takes over.
TEST(CommandTypeDetection, AChosenTypeWinsOnlyWhenItIsARawValue) {
    EXPECT_EQ(detectCommandType(QStringLiteral("python app.py"), QStringLiteral("docker")), CommandType::docker);
    EXPECT_EQ(detectCommandType(QString(), QStringLiteral("docker")), CommandType::docker);
    EXPECT_EQ(detectCommandType(QStringLiteral("python app.py"), QStringLiteral("Docker")), CommandType::python);
    EXPECT_EQ(detectCommandType(QStringLiteral("python app.py"), QString()), CommandType::python);
    // The std::string overload follows the same rules, with the choice passed as an optional.
    EXPECT_EQ(detectCommandType(std::string("npm start"), std::optional<std::string>("redis")), CommandType::redis);
    EXPECT_EQ(detectCommandType(std::string("npm start"), std::optional<std::string>("nope")), CommandType::npm);
    // The cache never carries a chosen type over to a call without one.
    EXPECT_EQ(detectCommandType(QStringLiteral("make build")), CommandType::make);
}

// The first word is cut to its last path component and the rest of the text is kept:
// "./venv/bin/python app.py" gives "python app.py". A trailing slash does not count, so
// "tools/run/ --fast" gives "run --fast", and a lone "/", which has no component, stays as it is.
TEST(CommandTypeDetection, NormalisesToTheProgramName) {
    // Removing env is case-sensitive, so "ENV python" stays whole, although the pattern matching
    // that follows ignores case. In "a /env b c" everything up to and including "/env " goes,
    // which leaves "b c".
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/env python3 app.py", "python3 app.py"},
        {"env  python app.py", "python app.py"},
        {"ENV python", "ENV python"},
        {"./venv/bin/python app.py", "python app.py"},
        {"~/bin/uvicorn", "uvicorn"},
        {"tools/run/ --fast", "run --fast"},
        {"/", "/"},
        {"a /env b c", "b c"},
        {"", ""},
        {"env ", ""},
        {"x\ty z", "x\ty z"},
    };
    // Trimming is not part of this step: "env " arrives with its blank and becomes an empty text.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(baseCommand(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST(CommandTypeDetection, EveryTypeButGenericIsReachableAndAllPatternsCompile) {
    // Adding or removing a pattern means changing this number. With 103 patterns for 67 types some
    // types have several, so the samples below cover the types and not each single pattern.
    EXPECT_EQ(detectionPatternCount(), 103);
    // One command per type, chosen from the table.
    const std::pair<const char*, CommandType> samples[] = {
        {"py -m x", CommandType::python}, {"pserve dev.ini", CommandType::python},
        {"pip3 install x", CommandType::pip}, {"poetry run x", CommandType::poetry},
        {"pdm run x", CommandType::pdm}, {"gunicorn app", CommandType::gunicorn},
        {"hypercorn app", CommandType::hypercorn}, {"granian app", CommandType::granian},
        {"flask run", CommandType::flask}, {"django-admin x", CommandType::django},
        {"pytest -x", CommandType::pytest}, {"fastapi dev", CommandType::fastapi},
        {"yarn dev", CommandType::yarn}, {"pnpm dev", CommandType::pnpm}, {"bunx x", CommandType::bun},
        {"deno", CommandType::deno}, {"jest --watch", CommandType::jest}, {"mocha", CommandType::mocha},
        {"next dev", CommandType::next}, {"webpack serve", CommandType::webpack},
        {"gatsby develop", CommandType::gatsby}, {"rake db", CommandType::ruby},
        {"rspec spec", CommandType::rspec}, {"rustc a.rs", CommandType::rust}, {"javac A.java", CommandType::java},
        {"mvn spring-boot:run", CommandType::maven}, {"gradle run", CommandType::gradle},
        {"kotlin a.kts", CommandType::kotlin}, {"php -S :8000", CommandType::php},
        {"composer serve", CommandType::composer}, {"luajit a.lua", CommandType::lua},
        {"dotnet", CommandType::dotnet}, {"podman run x", CommandType::podman},
        {"kubectl port-forward x", CommandType::kubectl}, {"terraform plan", CommandType::terraform},
        {"aws", CommandType::aws}, {"doctl apps", CommandType::digitalocean}, {"gcloud run", CommandType::gcloud},
        {"az", CommandType::azure}, {"psql", CommandType::postgres}, {"mysql -u root", CommandType::mysql},
        {"valkey-server", CommandType::valkey}, {"mongo db", CommandType::mongodb},
        {"sqlite3", CommandType::sqlite}, {"nginx -g x", CommandType::nginx}, {"hugo", CommandType::hugo},
        {"jekyll serve", CommandType::jekyll}, {"make", CommandType::make}, {"bash run.sh", CommandType::bash},
        {"zsh -c x", CommandType::zsh}, {"fish -c x", CommandType::fish}, {"git pull", CommandType::git},
        {"gh", CommandType::gh}, {"ffplay a.mp4", CommandType::ffmpeg}, {"swiftc a.swift", CommandType::swift},
        {"xcrun simctl", CommandType::xcode}, {"node x", CommandType::node}, {"npm x", CommandType::npm},
        {"uv x", CommandType::uv}, {"uvicorn x", CommandType::uvicorn}, {"ruby x", CommandType::ruby},
        {"go x", CommandType::go}, {"java x", CommandType::java}, {"perl x", CommandType::perl},
        {"lua x", CommandType::lua}, {"swift x", CommandType::swift}, {"xcode-select -p", CommandType::xcode},
        {"bun x", CommandType::bun}, {"bundler x", CommandType::bundler}, {"cargo x", CommandType::cargo},
        {"vite", CommandType::vite}, {"docker", CommandType::docker}, {"ansible x", CommandType::ansible},
        {"redis-cli", CommandType::redis}, {"ffmpeg -i x", CommandType::ffmpeg},
    };
    std::set<CommandType> reached;
    // The uncached function is used so that each sample really runs the detection instead of
    // returning a stored answer.
    for (const auto& [text, type] : samples) {
        EXPECT_EQ(rawValue(detectCommandTypeUncached(QString::fromUtf8(text))), rawValue(type)) << text;
        // The type is recorded even when the expectation above fails. This set therefore shows
        // only that a sample exists for the type; that the sample is detected is what the
        // expectation checks.
        reached.insert(type);
    }
    for (auto type : allCommandTypes()) {
        // A type added to the catalogue without a sample fails here by name. generic is left out
        // because it is the fallback when nothing matches.
        if (type != CommandType::generic) {
            EXPECT_TRUE(reached.count(type)) << rawValue(type).toStdString();
        }
    }
}

TEST(CommandTypeDetection, TheCacheIsBounded) {
    // Earlier tests may have filled the cache, so the sizes below would otherwise not come from
    // this loop alone.
    clearDetectionCache();
    // The number in the text makes every command different. Without a bound the cache would
    // therefore end with 10 entries more than its capacity.
    for (int i = 0; i < detectionCacheCapacity + 10; ++i)
        EXPECT_EQ(detectCommandType(QStringLiteral("node server-%1.js").arg(i)), CommandType::node);
    EXPECT_LE(detectionCacheSize(), detectionCacheCapacity);
    // Without this a cache that stored nothing would pass as well.
    EXPECT_GT(detectionCacheSize(), 0);
}

// Crosses program names, separators and following text, and requires the usual path and the full
// scan to agree. Neither side is compared with a fixed type here, so a mistake common to both
// would go unnoticed; the tables in the tests above cover the types themselves.
TEST(CommandTypeDetection, ShortcutsGiveTheSameResultAsTryingEveryPatternOnTheWholeText) {
    // Program names of the table, odd case, Unicode look-alikes and every kind of white space and
    // line ending after them, followed by more text or nothing.
    const QStringList heads = {"python", "python3.12", "PyThOn2", "node", "NODE", "uv", "uvicorn", "bun", "bunx",
                               "go", "aws", "az", "gh", "psql", "mysql", "sqlite3", "hugo", "make", "ffmpeg",
                               "docker", "dotnet", "lua", "deno", "doctl", "pytest", "vitest", "pg_ctl",
                               "redis-server", "mongod", "nginx", "manage.py", "./manage.py", "xcodebuild",
                               QString::fromUtf8("\u212Aubectl"), QString::fromUtf8("ſwift"), QString::fromUtf8("é"),
                               QString::fromUtf8("İnvalid"), QString::fromUtf8("ıt"), QString::fromUtf8("ＮＯＤＥ"),
                               QString::fromUtf8("Ǆ"), "_x", "1go",
                               "", "x"};
    // The joins mix blanks that are trimmed at the ends of a text, such as the no-break space
    // U+00A0, with line ends and the line separator U+2028, which are not.
    const QStringList joins = {"", " ", "\t", "\n", "\r\n", "\r", QString::fromUtf8("\u00a0"),
                               QString::fromUtf8("\u2028"), "\n\n", "  "};
    // "manage.py" as a tail puts a name that is recognised anywhere in the text behind other
    // program names, and the 300 letters make a long text.
    const QStringList tails = {"", "x", "manage.py", "run dev", "\n", QString(300, QChar(u'y'))};
    int checked = 0;
    for (const auto& head : heads)
        for (const auto& join : joins)
            for (const auto& tail : tails) {
                const QString text = head + join + tail;
                // Compare on text that needs no trimming, so that both sides see the same input.
                auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
                // "node" with a blank and an empty tail is skipped, because detection would trim
                // the blank and baseCommand would not. "node" with a line feed is kept, since a
                // line feed is a control character and not a horizontal blank.
                if (text.isEmpty() || horizontal(text.front()) || horizontal(text.back())) continue;
                ++checked;
                // The reference scan gets the text already reduced by baseCommand, so a difference
                // can only come from how the patterns are tried.
                EXPECT_EQ(rawValue(detectCommandTypeUncached(text)), rawValue(detail::detectByFullScan(baseCommand(text))))
                    << text.toStdString();
            }
    // 44 heads, 10 joins and 6 tails make 2640 combinations before skipping; this floor catches a
    // skip condition that drops nearly all of them.
    EXPECT_GT(checked, 500);
}
