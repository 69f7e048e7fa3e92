#pragma once
// The live entry of one sidebar process, saved or ad hoc, running or not: identity and command
// settings, status, the in-memory output with its two counters, times and counters the detail pane
// shows, detected links, and the handles of the current child or of an adopted command-line run.
// Main thread only. Every observed field signals only when its value changes.
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Runyard/engine/supervision/OutputLine.h"
#include "Runyard/engine/output/OutputSearchState.h"
#include "Runyard/engine/supervision/ProcessStatus.h"
#include "Runyard/engine/supervision/RingBuffer.h"
#include "shared/catalogue/CommandConfig.h"
#include "shared/platform/Dates.h"
#include "shared/platform/Uuid.h"
#include "shared/runtime/OutputCursor.h"

namespace runyard {

class ChildProcess;
class RunningProcess;
using RunningProcessPtr = std::shared_ptr<RunningProcess>;

class RunningProcess : public QObject {
    Q_OBJECT

  public:
    static constexpr int maxDetectedURLs = 5;
    static constexpr int adHocNameLength = 40;

    // The general initialiser (used to recreate stopped entries from the stored sidebar).
    struct Settings {
        platform::Uuid id;
        std::optional<platform::Uuid> commandConfigId;
        std::string name;
        std::string commandText;
        std::string workingDirectory;
        EnvironmentVariables environmentVariables;
        bool autoRestart = false;
        int64_t restartDelaySeconds = 0;
        std::optional<std::string> preCommand;
        std::optional<std::string> customIconType;
        bool isAdHoc = false;
        ProcessStatus status = ProcessStatus::starting();
        int64_t bufferCapacity = 100000; // 1 or more

        // A run of a saved command: everything the run takes from the command, a new id (never the
        // command's), the command's name; status and capacity left at their defaults.
        static Settings fromCommand(const CommandConfig& config);
    };
    explicit RunningProcess(const Settings& settings, QObject* parent = nullptr);
    ~RunningProcess() override;

    // The bytes the output buffer may hold besides its line capacity: 256 bytes a line, at least
    // 64 MiB (lines come in pieces of up to 64 KiB, so the line capacity alone bounds nothing useful).
    static size_t outputBufferByteLimit(int64_t bufferCapacity);

    static RunningProcessPtr create(const Settings& settings);
    // An ad-hoc command: a new id, the shortened first line as its name, no environment, no restarts.
    static RunningProcessPtr createAdHoc(const std::string& command, const std::string& workingDirectory,
                                         int64_t bufferCapacity);
    // A saved command: a new id (never the command's), the given display name or the command's name.
    static RunningProcessPtr createFromCommand(const CommandConfig& config,
                                               const std::optional<std::string>& displayName,
                                               int64_t bufferCapacity);

    // --- Identity and command settings ---
    const platform::Uuid& id() const { return id_; }
    const std::optional<platform::Uuid>& commandConfigId() const { return commandConfigId_; }
    const std::string& originalName() const { return originalName_; }
    const std::string& displayName() const { return displayName_; }
    const std::string& commandText() const { return commandText_; }
    const std::string& workingDirectory() const { return workingDirectory_; }
    bool autoRestart() const { return autoRestart_; }
    int64_t restartDelaySeconds() const { return restartDelaySeconds_; }
    const EnvironmentVariables& environmentVariables() const { return environmentVariables_; }
    const std::optional<std::string>& preCommand() const { return preCommand_; }
    bool isAdHoc() const { return isAdHoc_; }
    const std::optional<std::string>& customIconType() const { return customIconType_; }

    void setCommandConfigId(const std::optional<platform::Uuid>& value);
    void setDisplayName(const std::string& value);
    void setWorkingDirectory(const std::string& value);
    void setIsAdHoc(bool value);
    void setCustomIconType(const std::optional<std::string>& value);

    // --- Status and output ---
    const ProcessStatus& status() const { return status_; }
    void setStatus(const ProcessStatus& value);

    const RingBuffer<OutputLine>& outputBuffer() const { return outputBuffer_; }
    int64_t outputAppendCount() const { return outputAppendCount_; }
    int64_t outputGeneration() const { return outputGeneration_; }

    void appendLine(std::string text, bool isError);
    void appendStatusLine(std::string text) { appendLine(std::move(text), false); }
    void appendErrorLine(std::string text) { appendLine(std::move(text), true); }
    // One line of the child's output: scheme-less links ("//host...") get "http:" in front, then the
    // first five distinct links are collected.
    void appendOutput(std::string text, bool isError);
    // Empties the buffer (keeping its room), resets the append counter and starts a new generation.
    void clearOutput();
    // The warning that the run's output cannot be saved, while that lasts (empty otherwise): shown
    // beside the output, not only as a line of it.
    const std::string& outputNotSaved() const { return outputNotSaved_; }
    void setOutputNotSaved(const std::string& value);

    // --- Times and counters ---
    platform::Timestamp startedAt() const { return startedAt_; }
    const std::optional<platform::Timestamp>& endedAt() const { return endedAt_; }
    uint64_t memoryUsageBytes() const { return memoryUsageBytes_; }
    const std::vector<QUrl>& detectedURLs() const { return detectedURLs_; }
    double accumulatedUptime() const { return accumulatedUptime_; }
    int64_t restartCount() const { return restartCount_; }
    bool hasStartedThisSession() const { return hasStartedThisSession_; }

    void setStartedAt(platform::Timestamp value);
    void setEndedAt(const std::optional<platform::Timestamp>& value);
    void setMemoryUsageBytes(uint64_t value);
    void clearDetectedURLs();
    void setAccumulatedUptime(double value);
    void setRestartCount(int64_t value);
    void setHasStartedThisSession(bool value);

    // Seconds of the current run: 0 before the first launch of this session; else (end or now) - start.
    double uptime() const;
    // "—" before the first launch; else the start as short date and time with seconds.
    QString startedAtText() const;
    // "m:ss" below an hour, else "h:mm:ss".
    static std::string formatUptime(double seconds);
    // The first line of the trimmed command, cut to `maxLength` user-perceived characters with "…".
    static std::string makeDisplayName(const std::string& command, int maxLength);

    // --- An adopted command-line run ---
    const std::optional<std::string>& externalInstanceId() const { return externalInstanceId_; }
    void setExternalInstanceId(const std::optional<std::string>& value);
    int32_t externalPgid = 0;
    int32_t externalLeafPid = 0;
    // The start time of the adopted run's leaf (the leader of externalPgid), from its registry row.
    int64_t externalStartTvsec = 0;
    OutputCursor externalOutputCursor;
    bool hasRegistryRow = false;

    OutputSearchState& searchState() { return *searchState_; }

    // The child of the current step; stays set after it exits until the next launch replaces it.
    // Its pipes (standard input, output, error) live in the child handle.
    std::shared_ptr<ChildProcess> process;

  signals:
    void commandConfigIdChanged();
    void displayNameChanged();
    void workingDirectoryChanged();
    void isAdHocChanged();
    void customIconTypeChanged();
    void statusChanged();
    void outputAppendCountChanged();
    void outputGenerationChanged();
    void startedAtChanged();
    void endedAtChanged();
    void memoryUsageBytesChanged();
    void detectedURLsChanged();
    void accumulatedUptimeChanged();
    void restartCountChanged();
    void hasStartedThisSessionChanged();
    void externalInstanceIdChanged();
    void outputNotSavedChanged();
    // Follows each of statusChanged, displayNameChanged, customIconTypeChanged, commandConfigIdChanged
    // and isAdHocChanged: one connection serves a view that shows those facts of many entries.
    void rowFactsChanged();

  private:
    // Emits `changed`, then rowFactsChanged.
    void announceRowFact(void (RunningProcess::*changed)());
    void collectLinks(const QString& line);

    const platform::Uuid id_;
    std::optional<platform::Uuid> commandConfigId_;
    const std::string originalName_;
    std::string displayName_;
    const std::string commandText_;
    std::string workingDirectory_;
    const bool autoRestart_;
    const int64_t restartDelaySeconds_;
    const EnvironmentVariables environmentVariables_;
    const std::optional<std::string> preCommand_;
    bool isAdHoc_;
    std::optional<std::string> customIconType_;
    ProcessStatus status_;
    RingBuffer<OutputLine> outputBuffer_;
    int64_t outputAppendCount_ = 0;
    int64_t outputGeneration_ = 0;
    platform::Timestamp startedAt_;
    std::optional<platform::Timestamp> endedAt_;
    uint64_t memoryUsageBytes_ = 0;
    std::vector<QUrl> detectedURLs_;
    double accumulatedUptime_ = 0;
    int64_t restartCount_ = 0;
    bool hasStartedThisSession_ = false;
    std::optional<std::string> externalInstanceId_;
    std::string outputNotSaved_;
    OutputSearchState* searchState_;
};

} // namespace runyard
