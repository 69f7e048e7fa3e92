#include "Runyard/design/CommandTypeDetection.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Runyard/design/HorizontalSpace.h"

namespace runyard::design {
namespace {

using T = CommandType;

struct PatternEntry {
    const char* pattern;
    CommandType type;
};

// Ordered: the first entry that matches decides. All but "manage\.py" are anchored at the start.
constexpr std::array<PatternEntry, 103> patternTable = {{
    {R"(^python[23]?(\.\d+)?\s)", T::python},
    {R"(^python[23]?(\.\d+)?$)", T::python},
    {R"(^py\s)", T::python},
    {R"(^pserve\s)", T::python},
    {R"(^pip[23]?\s)", T::pip},
    {R"(^poetry\s)", T::poetry},
    {R"(^pdm\s)", T::pdm},
    {R"(^uv\s)", T::uv},
    {R"(^uvicorn\s)", T::uvicorn},
    {R"(^gunicorn\s)", T::gunicorn},
    {R"(^hypercorn\s)", T::hypercorn},
    {R"(^granian\s)", T::granian},
    {R"(^flask\s)", T::flask},
    {R"(^django-admin\s)", T::django},
    {R"(^pytest)", T::pytest},
    {R"(manage\.py)", T::django},
    {R"(^fastapi\s)", T::fastapi},
    {R"(^node\s)", T::node},
    {R"(^node$)", T::node},
    {R"(^npm\s)", T::npm},
    {R"(^npx\s)", T::npm},
    {R"(^yarn\s)", T::yarn},
    {R"(^pnpm\s)", T::pnpm},
    {R"(^bun\s)", T::bun},
    {R"(^bun$)", T::bun},
    {R"(^bunx\s)", T::bun},
    {R"(^deno\s)", T::deno},
    {R"(^deno$)", T::deno},
    {R"(^jest)", T::jest},
    {R"(^mocha)", T::mocha},
    {R"(^next\s)", T::next},
    {R"(^vite)", T::vite},
    {R"(^webpack)", T::webpack},
    {R"(^gatsby\s)", T::gatsby},
    {R"(^ruby\s)", T::ruby},
    {R"(^bundle\s)", T::bundler},
    {R"(^bundler\s)", T::bundler},
    {R"(^rails\s)", T::ruby},
    {R"(^rake\s)", T::ruby},
    {R"(^rspec)", T::rspec},
    {R"(^go\s)", T::go},
    {R"(^go$)", T::go},
    {R"(^cargo\s)", T::cargo},
    {R"(^rustc\s)", T::rust},
    {R"(^java\s)", T::java},
    {R"(^javac\s)", T::java},
    {R"(^mvn\s)", T::maven},
    {R"(^gradle\s)", T::gradle},
    {R"(^kotlin\s)", T::kotlin},
    {R"(^php\s)", T::php},
    {R"(^composer\s)", T::composer},
    {R"(^lua\s)", T::lua},
    {R"(^lua$)", T::lua},
    {R"(^luajit\s)", T::lua},
    {R"(^dotnet\s)", T::dotnet},
    {R"(^dotnet$)", T::dotnet},
    {R"(^docker\s)", T::docker},
    {R"(^docker-compose\s)", T::docker},
    {R"(^docker$)", T::docker},
    {R"(^podman\s)", T::podman},
    {R"(^kubectl\s)", T::kubectl},
    {R"(^terraform\s)", T::terraform},
    {R"(^ansible)", T::ansible},
    {R"(^aws\s)", T::aws},
    {R"(^aws$)", T::aws},
    {R"(^doctl\s)", T::digitalocean},
    {R"(^doctl$)", T::digitalocean},
    {R"(^gcloud\s)", T::gcloud},
    {R"(^az\s)", T::azure},
    {R"(^az$)", T::azure},
    {R"(^psql\s)", T::postgres},
    {R"(^psql$)", T::postgres},
    {R"(^pg_)", T::postgres},
    {R"(^mysql\s)", T::mysql},
    {R"(^mysql$)", T::mysql},
    {R"(^redis-)", T::redis},
    {R"(^valkey-)", T::valkey},
    {R"(^mongo\s)", T::mongodb},
    {R"(^mongod)", T::mongodb},
    {R"(^sqlite3?\s)", T::sqlite},
    {R"(^sqlite3?$)", T::sqlite},
    {R"(^nginx)", T::nginx},
    {R"(^hugo\s)", T::hugo},
    {R"(^hugo$)", T::hugo},
    {R"(^jekyll\s)", T::jekyll},
    {R"(^make\s)", T::make},
    {R"(^make$)", T::make},
    {R"(^bash\s)", T::bash},
    {R"(^zsh\s)", T::zsh},
    {R"(^fish\s)", T::fish},
    {R"(^git\s)", T::git},
    {R"(^gh\s)", T::gh},
    {R"(^gh$)", T::gh},
    {R"(^ffmpeg\s)", T::ffmpeg},
    {R"(^ffmpeg$)", T::ffmpeg},
    {R"(^ffprobe\s)", T::ffmpeg},
    {R"(^ffplay\s)", T::ffmpeg},
    {R"(^swift\s)", T::swift},
    {R"(^swiftc\s)", T::swift},
    {R"(^xcodebuild)", T::xcode},
    {R"(^xcode-select)", T::xcode},
    {R"(^xcrun\s)", T::xcode},
    {R"(^perl\s)", T::perl},
}};

// One pattern of the table, compiled once: by the first text that reaches it, or beforehand by the
// warm-up (below), whichever comes first.
class LazyPattern {
  public:
    void set(const PatternEntry& entry) {
        entry_ = &entry;
        if (entry.pattern[0] == '^' && std::isalpha(static_cast<unsigned char>(entry.pattern[1])))
            leadingLetter_ = char16_t(std::tolower(static_cast<unsigned char>(entry.pattern[1])));
    }
    CommandType type() const { return entry_->type; }
    // For a pattern anchored at the start by a letter: that letter in lower case. Such a pattern can
    // only match a text whose first character folds to that letter. Null: no shortcut.
    char16_t leadingLetter() const { return leadingLetter_; }
    // The compiled expression; null when the pattern does not compile (it is then left out).
    const QRegularExpression* expression() const {
        std::call_once(once_, [this] {
            QRegularExpression expression(QString::fromLatin1(entry_->pattern),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
            if (!expression.isValid()) return;
            expression.optimize();
            expression_ = std::move(expression);
        });
        return expression_ ? &*expression_ : nullptr;
    }
    bool matches(const QString& text) const {
        const QRegularExpression* compiled = expression();
        return compiled && compiled->match(text).hasMatch();
    }

  private:
    const PatternEntry* entry_ = nullptr;
    char16_t leadingLetter_ = 0;
    mutable std::once_flag once_;
    mutable std::optional<QRegularExpression> expression_;
};

using PatternArray = std::array<LazyPattern, patternTable.size()>;

PatternArray* makePatterns() {
    // Never destroyed: the warm-up may still be compiling while the process ends.
    auto* table = new PatternArray();
    for (size_t i = 0; i < patternTable.size(); ++i)
        (*table)[i].set(patternTable[i]);
    return table;
}

// Compiling one pattern costs 15 to 50 us (the first one of the process about 2 ms), a hundred times
// what matching it costs, so a detection that compiles the few patterns its first letter leads to took
// up to 180 us. The first use of the table therefore compiles all of them on a thread of its own; a
// detection that reaches a pattern the warm-up has not compiled yet compiles it itself (or waits for
// that one). A plain thread, not Qt's pool: its start orders the table's making before the warm-up for
// the thread checker too, which cannot see the pool's own locks.
const PatternArray& patterns() {
    static PatternArray* const table = makePatterns();
    static const bool warming = [] {
        std::thread([] {
            for (const LazyPattern& pattern : *table)
                pattern.expression();
        }).detach();
        return true;
    }();
    (void)warming;
    return *table;
}

// The part after the last "/", trailing "/" ignored; a word of slashes only stays "/".
QString lastPathComponent(const QString& word) {
    qsizetype end = word.size();
    while (end > 1 && word.at(end - 1) == u'/') --end;
    QString stripped = word.left(end);
    if (stripped == QStringLiteral("/")) return stripped;
    qsizetype slash = stripped.lastIndexOf(u'/');
    return slash < 0 ? stripped : stripped.mid(slash + 1);
}

struct DetectionCache {
    QMutex mutex;
    QHash<QString, CommandType> results;
};

DetectionCache& cache() {
    static DetectionCache instance;
    return instance;
}

std::optional<CommandType> chosenType(const std::optional<QString>& customIconType) {
    if (!customIconType) return std::nullopt;
    return commandTypeFromRawValue(*customIconType);
}

// What the anchored patterns need to see of the text. Before the first white space they see only
// letters, digits and punctuation; at it they need that one character (for "\s") and whether the text
// goes on after it (for "$", which also matches before a final line break). So the text up to one
// character past its first white space gives every anchored pattern the same answer as the whole text,
// and a long line costs no more than a short one.
QString anchoredView(const QString& base) {
    for (qsizetype i = 0; i < base.size(); ++i)
        if (base.at(i).isSpace()) return i + 2 < base.size() ? base.left(i + 2) : base;
    return base;
}

CommandType detectFromText(const QString& commandText) {
    const QString trimmed = trimHorizontalSpace(commandText);
    if (trimmed.isEmpty()) return CommandType::generic;
    const QString base = baseCommand(trimmed);
    if (base.isEmpty()) return detail::detectByFullScan(base);
    const QString head = anchoredView(base);
    // A letter matches an ASCII letter case-insensitively only when both fold to it (this takes in the
    // Kelvin sign for "k" and the long s for "s"); a first character that folds to anything else
    // rules out every pattern that starts with a letter.
    const QChar folded = base.at(0).toCaseFolded();
    const char16_t firstLetter = folded.unicode() < 0x80 ? char16_t(std::tolower(folded.unicode())) : 0;
    for (const LazyPattern& pattern : patterns()) {
        if (pattern.leadingLetter()) {
            if (pattern.leadingLetter() != firstLetter) continue;
            if (pattern.matches(head)) return pattern.type();
        } else if (pattern.matches(base)) {
            return pattern.type();
        }
    }
    return CommandType::generic;
}

} // namespace

namespace detail {

CommandType detectByFullScan(const QString& base) {
    for (const LazyPattern& pattern : patterns())
        if (pattern.matches(base)) return pattern.type();
    return CommandType::generic;
}

} // namespace detail

QString baseCommand(const QString& text) {
    static const QString envPrefix = QStringLiteral("env ");
    static const QString envPath = QStringLiteral("/env ");
    QStringView rest(text);
    if (rest.startsWith(envPrefix)) {
        rest = rest.mid(envPrefix.size());
    } else if (qsizetype at = rest.indexOf(envPath); at >= 0) {
        rest = rest.mid(at + envPath.size());
    }
    qsizetype wordStart = 0;
    while (wordStart < rest.size() && rest.at(wordStart) == u' ') ++wordStart;
    if (wordStart == rest.size()) return rest.toString();
    qsizetype wordEnd = wordStart;
    while (wordEnd < rest.size() && rest.at(wordEnd) != u' ') ++wordEnd;
    return lastPathComponent(rest.mid(wordStart, wordEnd - wordStart).toString()) + rest.mid(wordEnd).toString();
}

CommandType detectCommandTypeUncached(const QString& commandText, const std::optional<QString>& customIconType) {
    if (auto chosen = chosenType(customIconType)) return *chosen;
    return detectFromText(commandText);
}

CommandType detectCommandType(const QString& commandText, const std::optional<QString>& customIconType) {
    if (auto chosen = chosenType(customIconType)) return *chosen;
    auto& shared = cache();
    {
        QMutexLocker lock(&shared.mutex);
        auto found = shared.results.constFind(commandText);
        if (found != shared.results.constEnd()) return *found;
    }
    const CommandType type = detectFromText(commandText);
    QMutexLocker lock(&shared.mutex);
    if (shared.results.size() >= detectionCacheCapacity) shared.results.clear();
    shared.results.insert(commandText, type);
    return type;
}

CommandType detectCommandType(const std::string& commandText, const std::optional<std::string>& customIconType) {
    std::optional<QString> chosen;
    if (customIconType) chosen = QString::fromStdString(*customIconType);
    return detectCommandType(QString::fromStdString(commandText), chosen);
}

int detectionPatternCount() {
    return static_cast<int>(std::count_if(patterns().begin(), patterns().end(),
                                          [](const LazyPattern& pattern) { return pattern.expression() != nullptr; }));
}

int detectionCacheSize() {
    QMutexLocker lock(&cache().mutex);
    return static_cast<int>(cache().results.size());
}

void clearDetectionCache() {
    QMutexLocker lock(&cache().mutex);
    cache().results.clear();
}

} // namespace runyard::design
