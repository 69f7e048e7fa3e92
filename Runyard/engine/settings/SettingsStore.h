#pragma once
// The app's one settings object over the settings file (the user defaults of the app). Reads come from
// the values in memory, loaded at creation; every setter changes them at once, signals only when the
// value changed, and hands the whole file to a background writer (atomic replace, fsync), so callers
// never wait for the disk. The tool reads the same file through shared/catalogue/AppSettings.h.
#include <QObject>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runyard/engine/settings/SettingsFileWriter.h"
#include "Runyard/engine/settings/TerminalTypes.h"
#include "shared/catalogue/AppSettings.h"
#include "shared/catalogue/StorageLocation.h"

namespace runyard {

struct OutputBufferSizeOption {
    QString label;
    int64_t lines;
};

class SettingsStore : public QObject {
    Q_OBJECT

  public:
    // The process-wide store on the settings file, created on first use (main thread) and never released.
    static SettingsStore& shared();
    // A store on any settings file (tests, tools).
    explicit SettingsStore(std::filesystem::path file, QObject* parent = nullptr);
    // With another way of writing the file (tests: failing or slow disks).
    SettingsStore(std::filesystem::path file, SettingsFileWriter::WriteFile write, QObject* parent = nullptr);
    // Writes a deferred change and waits for the writes still in flight.
    ~SettingsStore() override;

    // --- The raw values ("defaults") ---
    const nlohmann::json& defaults() const { return values_; }
    // The stored value, or null when absent.
    nlohmann::json value(std::string_view key) const;
    bool hasValue(std::string_view key) const;
    // Stores and persists; emits settingChanged(key) when the value differs.
    void setValue(std::string_view key, const nlohmann::json& value);
    void removeValue(std::string_view key);
    // Stores and signals at once like setValue(), but leaves the file write to flush() or to the next
    // write: for values that change on every keystroke.
    void setValueDeferred(std::string_view key, const nlohmann::json& value);
    // Hands a deferred change, when one is waiting, to the writer; does not wait for the disk.
    void flush();
    // Waits until everything handed to the writer is on disk (a deferred change is not handed over).
    void waitForWrites();
    // flush() and waitForWrites(): when the app quits (also at process exit for the shared store) and
    // when a store is destroyed.
    void writeAndWait();
    // Reads the file again (values changed behind the store's back); signals what changed.
    void reload();
    const std::filesystem::path& file() const { return file_; }
    // The last failed write's message (the value is then kept in memory only); empty after a success.
    // A write's result arrives from the writer through the event loop, or at once in waitForWrites().
    const std::string& lastWriteError() const { return lastWriteError_; }

    // The file was there but did not read as settings: the store runs on the defaults, and the file is
    // moved aside (next to itself, "….unreadable-<UTC time>") before anything is written over it.
    bool isFileUnreadable() const { return unreadable_; }
    // Moves an unreadable file aside now, tells the system log and emits unreadableFileSetAside once.
    // Returns the new path; none when the file read well or could not be moved (nothing is written
    // over it then).
    std::optional<std::filesystem::path> setAsideUnreadableFile();
    // When the file cannot be written (a folder in its place, a folder that takes no file), says so now
    // through settingsNotSaved with the path and the reason, so that the user knows before changing a
    // setting; a save that fails later is reported again. True when it could not be written.
    bool reportIfNotWritable();
    // What the user is told about the moved file.
    static QString unreadableFileMessage(const std::filesystem::path& file, const std::filesystem::path& movedTo);

    // --- Typed settings ---
    StorageLocation storageLocation() const { return storageLocation_; }
    // Persists even when equal; storageLocationChanged only when it differs.
    void setStorageLocation(const StorageLocation& location);

    void saveWindowFrame(const QRectF& frame);
    // None when "windowFrameWidth" is absent; width and height not above 0 read as 900 and 600.
    std::optional<QRectF> loadWindowFrame() const;

    bool warnOnExitIfRunning() const;
    void setWarnOnExitIfRunning(bool warn);

    std::string preferredTerminalBundleId() const;
    void setPreferredTerminalBundleId(const std::string& id);
    // None when absent, undecodable, or naming a built-in terminal.
    std::optional<CustomTerminal> customTerminal() const;
    // None removes the key.
    void setCustomTerminal(const std::optional<CustomTerminal>& terminal);
    // The first available terminal whose id is the preferred bundle id; none when none matches.
    std::optional<TerminalChoice> preferredTerminal() const;

    QString outputFontFamily() const; // "Menlo"
    double outputFontSize() const;    // 0 or absent: 12
    void setOutputFontFamily(const QString& family);
    void setOutputFontSize(double size);

    int64_t outputBufferSize() const; // 0 or absent: 100000
    void setOutputBufferSize(int64_t lines);
    bool persistOutput() const; // true when absent
    void setPersistOutput(bool persist);
    int64_t outputRetainedRuns() const;       // 0 or absent: 5
    void setOutputRetainedRuns(int64_t runs); // stores at least 1
    bool showInMenuBar() const;               // false when absent
    void setShowInMenuBar(bool show);
    // Where the sidebar divider goes: 220 for 0 or absent, the value when positive, none otherwise.
    std::optional<double> sidebarWidth() const;
    void setSidebarWidth(double width);

    static const std::vector<OutputBufferSizeOption>& outputBufferSizeOptions();

  signals:
    void unreadableFileSetAside(const QString& message);
    // Changed settings are not reaching the file: a write failed, or an unreadable file could not be
    // moved aside. Once for each new failure (a write that succeeds ends it), for the window to show.
    void settingsNotSaved(const QString& message);
    void settingChanged(const QString& key);
    void storageLocationChanged();
    void warnOnExitIfRunningChanged();
    void preferredTerminalChanged();
    void customTerminalChanged();
    void outputFontChanged();
    void outputBufferSizeChanged();
    void persistOutputChanged();
    void outputRetainedRunsChanged();
    void showInMenuBarChanged();
    void sidebarWidthChanged();

  private:
    bool store(std::string_view key, const std::optional<nlohmann::json>& value, bool force = false);
    void persist();
    void notify(std::string_view key);
    void applyWriteResult(const SettingsFileWriter::Result& result);
    // Logs the failure, keeps it as lastWriteError(), and tells the window when it is a new one.
    void reportNotSaved(const char* what, const std::string& error);

    std::filesystem::path file_;
    nlohmann::json values_;
    StorageLocation storageLocation_;
    std::string lastWriteError_;
    bool unreadable_ = false;
    bool deferWrite_ = false;
    bool pendingWrite_ = false;
    uint64_t appliedWrite_ = 0; // generation of the newest write result taken in
    std::unique_ptr<SettingsFileWriter> writer_;
};

} // namespace runyard
