/*
 * Holds the state of one entry and announces changes to it through Qt signals. The factories fill
 * a Settings and end in create; afterwards setters compare before they assign, and those for facts
 * shown in a row also emit rowFactsChanged. Child output goes through appendOutput, which
 * completes scheme-less links, stores the line through appendLine and only then collects links.
 * Lines given straight to appendLine skip both link steps.
 */
#include "Runyard/engine/supervision/RunningProcess.h"

#include <algorithm>

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <cmath>
#include <cstdio>

#include "Runyard/engine/supervision/ChildProcess.h"
#include "Runyard/engine/output/ObservableProperty.h"
#include "Runyard/engine/output/UrlDetector.h"

namespace runyard {

namespace {

// "//host[:port][/path]" not preceded by a colon: a link printed without its scheme.
const QRegularExpression& schemeLessLinkPattern() {
    static const QRegularExpression pattern = [] {
        QRegularExpression expression(
            QStringLiteral(
                "(?<!:)//(?:localhost|\\d{1,3}(?:\\.\\d{1,3}){3}|[a-zA-Z0-9][\\w.-]*\\.[a-zA-Z]{2,})"
                "(?::\\d+)?(?:/[^\\s<>\"'`\\]\\)}\\|,;]*)?"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        expression.optimize();
        return expression;
    }();
    return pattern;
}

// Puts "http:" in front of every scheme-less link; the text is unchanged when there is none.
bool rewriteSchemeLessLinks(QString& line) {
    const QRegularExpression& pattern = schemeLessLinkPattern();
    if (!pattern.isValid()) return false;
    auto matches = pattern.globalMatch(line);
    if (!matches.hasNext()) return false;
    QString result;
    // The 16 extra characters hold three prefixes of five characters before the string has to
    // grow.
    result.reserve(line.size() + 16);
    qsizetype last = 0;
    // `last` is the end of the previous match. In "see //a.io/x ok" the match spans 4 to 12: "see
    // " is copied, then "http:" and the link, and the rest from 12 follows after the loop.
    while (matches.hasNext()) {
        auto match = matches.next();
        result += QStringView(line).mid(last, match.capturedStart() - last);
        result += QLatin1String("http:");
        result += match.capturedView();
        last = match.capturedEnd();
    }
    result += QStringView(line).mid(last);
    // Replaced only now, because the views above read from the old text.
    line = std::move(result);
    return true;
}

} // namespace

// originalName_ keeps the given name for good, while displayName_ starts equal and may change.
// startedAt_ begins as the creation time, which uptime and startedAtText ignore until
// hasStartedThisSession_ is set.
RunningProcess::RunningProcess(const Settings& s, QObject* parent)
    : QObject(parent), id_(s.id), commandConfigId_(s.commandConfigId), originalName_(s.name),
      displayName_(s.name), commandText_(s.commandText), workingDirectory_(s.workingDirectory),
      autoRestart_(s.autoRestart), restartDelaySeconds_(s.restartDelaySeconds),
      environmentVariables_(s.environmentVariables), preCommand_(s.preCommand), isAdHoc_(s.isAdHoc),
      customIconType_(s.customIconType), status_(s.status), outputBuffer_(s.bufferCapacity, outputBufferByteLimit(s.bufferCapacity)),
      startedAt_(platform::now()), searchState_(new OutputSearchState(this)) {}

RunningProcess::~RunningProcess() = default;

RunningProcessPtr RunningProcess::create(const Settings& settings) {
    // Created without a Qt parent: the shared pointers own the entry, and a parent would delete it
    // a second time.
    return std::make_shared<RunningProcess>(settings);
}

RunningProcessPtr RunningProcess::createAdHoc(const std::string& command, const std::string& workingDirectory,
                                              int64_t bufferCapacity) {
    Settings s;
    s.id = platform::Uuid::random();
    s.name = makeDisplayName(command, adHocNameLength);
    s.commandText = command;
    s.workingDirectory = workingDirectory;
    s.isAdHoc = true;
    s.bufferCapacity = bufferCapacity;
    return create(s);
}

RunningProcess::Settings RunningProcess::Settings::fromCommand(const CommandConfig& config) {
    Settings s;
    s.id = platform::Uuid::random();
    s.commandConfigId = config.id;
    s.name = config.name;
    s.commandText = config.command;
    s.workingDirectory = config.workingDirectory;
    s.environmentVariables = config.environmentVariables;
    s.autoRestart = config.autoRestart;
    s.restartDelaySeconds = config.restartDelaySeconds;
    s.preCommand = config.preCommand;
    s.customIconType = config.customIconType;
    return s;
}

RunningProcessPtr RunningProcess::createFromCommand(const CommandConfig& config,
                                                    const std::optional<std::string>& displayName,
                                                    int64_t bufferCapacity) {
    Settings s = Settings::fromCommand(config);
    if (displayName) s.name = *displayName;
    s.bufferCapacity = bufferCapacity;
    return create(s);
}

// Call it after the field is assigned, since directly connected slots run inside the emit and read
// the new value.
void RunningProcess::announceRowFact(void (RunningProcess::*changed)()) {
    emit (this->*changed)();
    emit rowFactsChanged();
}

void RunningProcess::setCommandConfigId(const std::optional<platform::Uuid>& value) {
    if (assignIfChanged(commandConfigId_, value)) announceRowFact(&RunningProcess::commandConfigIdChanged);
}
void RunningProcess::setDisplayName(const std::string& value) {
    if (assignIfChanged(displayName_, value)) announceRowFact(&RunningProcess::displayNameChanged);
}
void RunningProcess::setWorkingDirectory(const std::string& value) {
    if (assignIfChanged(workingDirectory_, value)) emit workingDirectoryChanged();
}
void RunningProcess::setIsAdHoc(bool value) {
    if (assignIfChanged(isAdHoc_, value)) announceRowFact(&RunningProcess::isAdHocChanged);
}
void RunningProcess::setCustomIconType(const std::optional<std::string>& value) {
    if (assignIfChanged(customIconType_, value)) announceRowFact(&RunningProcess::customIconTypeChanged);
}
void RunningProcess::setStatus(const ProcessStatus& value) {
    if (assignIfChanged(status_, value)) announceRowFact(&RunningProcess::statusChanged);
}
void RunningProcess::setStartedAt(platform::Timestamp value) {
    if (assignIfChanged(startedAt_, value)) emit startedAtChanged();
}
void RunningProcess::setEndedAt(const std::optional<platform::Timestamp>& value) {
    if (assignIfChanged(endedAt_, value)) emit endedAtChanged();
}
void RunningProcess::setMemoryUsageBytes(uint64_t value) {
    if (assignIfChanged(memoryUsageBytes_, value)) emit memoryUsageBytesChanged();
}
// Emptying the list also lets collectLinks gather up to maxDetectedURLs links again.
void RunningProcess::clearDetectedURLs() {
    if (detectedURLs_.empty()) return;
    detectedURLs_.clear();
    emit detectedURLsChanged();
}
void RunningProcess::setAccumulatedUptime(double value) {
    // A value that is not a number always counts as a change.
    if (!(accumulatedUptime_ == value)) {
        accumulatedUptime_ = value;
        emit accumulatedUptimeChanged();
    }
}
void RunningProcess::setRestartCount(int64_t value) {
    if (assignIfChanged(restartCount_, value)) emit restartCountChanged();
}
void RunningProcess::setHasStartedThisSession(bool value) {
    if (assignIfChanged(hasStartedThisSession_, value)) emit hasStartedThisSessionChanged();
}
void RunningProcess::setOutputNotSaved(const std::string& value) {
    if (assignIfChanged(outputNotSaved_, value)) emit outputNotSavedChanged();
}
void RunningProcess::setExternalInstanceId(const std::optional<std::string>& value) {
    if (assignIfChanged(externalInstanceId_, value)) emit externalInstanceIdChanged();
}

size_t RunningProcess::outputBufferByteLimit(int64_t bufferCapacity) {
    constexpr size_t bytesPerLine = 256;
    constexpr size_t atLeast = size_t(64) << 20;
    // A capacity of 100000 gives 25,600,000 bytes, below the 64 MiB floor, so the floor applies;
    // the line count decides only above 262,144 lines. Raising the capacity to 1 before the cast
    // keeps a negative number from wrapping to a huge size.
    return std::max(atLeast, static_cast<size_t>(std::max<int64_t>(bufferCapacity, 1)) * bytesPerLine);
}

void RunningProcess::appendLine(std::string text, bool isError) {
    outputBuffer_.append(OutputLine{platform::Uuid::random(), platform::now(), std::move(text), isError});
    // Raised after the append, so a slot finds the new line in the buffer. It counts appends since
    // the last clear, not the lines still held.
    ++outputAppendCount_;
    emit outputAppendCountChanged();
}

void RunningProcess::appendOutput(std::string text, bool isError) {
    // Both steps need characters that cheap byte searches rule out for most lines.
    const bool mayHoldSchemeLessLink = text.find("//") != std::string::npos;
    // Once the list of links is full this is false, which spares the conversion to QString. An
    // escape byte lets a line through to the detector even without "://".
    bool mayHoldLink = static_cast<int>(detectedURLs_.size()) < maxDetectedURLs &&
                       (text.find("://") != std::string::npos || text.find('\x1b') != std::string::npos);
    if (mayHoldSchemeLessLink) {
        QString line = QString::fromStdString(text);
        // The text is replaced only after a real rewrite, so other lines keep their original bytes
        // even where they are not valid UTF-8.
        if (rewriteSchemeLessLinks(line)) {
            text = line.toStdString();
            // Worked out again because "//a.io" had no "://" for the first search to find, but has
            // one now.
            mayHoldLink = static_cast<int>(detectedURLs_.size()) < maxDetectedURLs;
        }
        if (mayHoldLink) {
            // Stored before links are collected, so a slot for detectedURLsChanged finds the line
            // in the buffer. `line` is a separate copy and outlives the move.
            appendLine(std::move(text), isError);
            collectLinks(line);
            return;
        }
    }
    // Any text with "://" also holds "//" and has returned above, so this branch serves lines with
    // an escape byte and no "//".
    if (mayHoldLink) {
        QString line = QString::fromStdString(text);
        appendLine(std::move(text), isError);
        collectLinks(line);
        return;
    }
    appendLine(std::move(text), isError);
}

void RunningProcess::collectLinks(const QString& line) {
    if (static_cast<int>(detectedURLs_.size()) >= maxDetectedURLs) return;
    for (const QUrl& url : UrlDetector::detect(line)) {
        // Checked per link, as one line may hold several: with four known and two new ones, the
        // first is added and the second dropped.
        if (static_cast<int>(detectedURLs_.size()) >= maxDetectedURLs) break;
        bool known = false;
        for (const QUrl& existing : detectedURLs_)
            if (existing == url) known = true;
        if (known) continue;
        detectedURLs_.push_back(url);
        emit detectedURLsChanged();
    }
}

void RunningProcess::clearOutput() {
    outputBuffer_.removeAll();
    // Slots of this signal see a count of 0 but still the old generation, which rises below.
    if (outputAppendCount_ != 0) {
        outputAppendCount_ = 0;
        emit outputAppendCountChanged();
    }
    // Rises even when the buffer was already empty. Three lines, a clear and three more lines give
    // the count 3 twice; the generation tells them apart.
    ++outputGeneration_;
    emit outputGenerationChanged();
}

double RunningProcess::uptime() const {
    if (!hasStartedThisSession_) return 0;
    // A set endedAt_ freezes the value, so it has to be empty for a new run to count on. An end
    // before the start gives a negative result, which formatUptime shows as 0:00.
    const platform::Timestamp end = endedAt_ ? *endedAt_ : platform::now();
    return std::chrono::duration<double>(end - startedAt_).count();
}

QString RunningProcess::startedAtText() const {
    if (!hasStartedThisSession_) return QStringLiteral("—");
    // Takes the tick count as milliseconds, so it depends on the resolution of Timestamp.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(startedAt_.time_since_epoch().count());
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Turns "HH:mm" into "HH:mm:ss"; a format that already shows seconds is left alone, or they
    // would appear twice.
    if (!timeFormat.contains(QLatin1String("ss")))
        timeFormat.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    return locale.toString(time.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
           locale.toString(time.time(), timeFormat);
}

std::string RunningProcess::formatUptime(double seconds) {
    // Written as a negated comparison so that NaN becomes 0 as well as negative values.
    if (!(seconds > 0)) seconds = 0;
    // The cap lies just below the largest long long, so even infinity converts without overflow.
    // Fractions are dropped: 75.9 gives "1:15" and 3725.9 gives "1:02:05".
    const long long s = static_cast<long long>(std::trunc(std::min(seconds, 9.2e18)));
    char text[64];
    if (s < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", (s / 60) % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

std::string RunningProcess::makeDisplayName(const std::string& command, int maxLength) {
    // Trimmed before the first line is taken, so leading blank lines do not yield an empty name.
    const QString trimmed = QString::fromStdString(command).trimmed();
    QString firstLine = trimmed;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c == u'\n' || c == u'\r' || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85) ||
            c == QChar(0x2028) || c == QChar(0x2029)) {
            firstLine = trimmed.left(i);
            break;
        }
    }
    // Counts graphemes rather than QChars, so a cut never splits an emoji or a letter from its
    // accent.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, firstLine);
    int count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++count;
        // Leaves one place for the ellipsis. With a limit of 40, a name of 40 characters stays
        // whole, while one of 41 keeps 39 and gets "…".
        if (count == maxLength - 1) cut = finder.position();
    }
    if (count <= maxLength) return firstLine.toStdString();
    // `cut` is still -1 when the limit is 1 or less; the result is then the ellipsis alone.
    return (firstLine.left(std::max<qsizetype>(cut, 0)) + QChar(0x2026)).toStdString();
}

} // namespace runyard
