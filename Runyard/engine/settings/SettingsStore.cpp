/*
 * Keeps the settings as one JSON object in memory and passes a full copy to a background writer
 * when they change. A typical setter runs store(), which changes the values and calls persist(),
 * and then notify(), so slots already see the new value. Write results come back to
 * applyWriteResult() through a queued call, or directly in waitForWrites(), and a failure ends in
 * reportNotSaved(). An unreadable file holds writing back until it has been moved aside. No lock
 * guards the values, so the store has to be used on its own thread.
 */
#include "Runyard/engine/settings/SettingsStore.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "Runyard/engine/logging/Log.h"
#include "shared/platform/Paths.h"
#include "shared/platform/SettingsFile.h"

namespace runyard {

namespace {

std::string keyText(std::string_view key) {
    return std::string(key);
}

} // namespace

SettingsStore& SettingsStore::shared() {
    static SettingsStore* store = [] {
        auto* created = new SettingsStore(platform::settingsFilePath());
        // Never released, so its writes in flight are waited for when the app quits and at exit.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, created, [created] { created->writeAndWait(); });
        // Covers a process that had no application object when the store was created, or that
        // exits without aboutToQuit.
        std::atexit([] { SettingsStore::shared().writeAndWait(); });
        return created;
    }();
    return *store;
}

// The empty function makes the writer use the platform's settings-file write.
SettingsStore::SettingsStore(std::filesystem::path file, QObject* parent)
    : SettingsStore(std::move(file), SettingsFileWriter::WriteFile(), parent) {}

SettingsStore::SettingsStore(std::filesystem::path file, SettingsFileWriter::WriteFile write, QObject* parent)
    : QObject(parent), file_(std::move(file)) {
    platform::SettingsFileContents contents = platform::readSettingsFileContents(file_);
    values_ = std::move(contents.values);
    unreadable_ = contents.unreadable;
    // Kept in decoded form so that notify() can compare locations rather than raw JSON.
    storageLocation_ = settings::storageLocation(values_);
    // The writer's results come back to this thread through the event loop.
    writer_ = std::make_unique<SettingsFileWriter>(
        file_,
        [this](const SettingsFileWriter::Result& result) {
            // The callback runs on the writer's thread, while applyWriteResult() changes members
            // and emits signals, so the result is copied into a queued call.
            QMetaObject::invokeMethod(this, [this, result] { applyWriteResult(result); }, Qt::QueuedConnection);
        },
        std::move(write));
}

SettingsStore::~SettingsStore() {
    // Has to come before the reset: flush() needs the writer to hand a deferred change over. The
    // reset then joins the thread while the members its callback uses still exist.
    writeAndWait();
    writer_.reset(); // no result is posted to this object after this
}

std::optional<std::filesystem::path> SettingsStore::setAsideUnreadableFile() {
    if (!unreadable_) return std::nullopt;
    std::string error;
    std::optional<std::filesystem::path> moved =
        platform::setAsideSettingsFile(file_, std::chrono::system_clock::now(), &error);
    if (!moved) {
        // Still there and still unreadable: nothing is written over it this session.
        reportNotSaved("Failed to move the unreadable settings file aside: ", error);
        return std::nullopt;
    }
    // Cleared before the signal, so a slot that changes a setting gets a normal write instead of a
    // second attempt to move the file.
    unreadable_ = false;
    const QString message = unreadableFileMessage(file_, *moved);
    log::toOutput(log::settings(), message.toStdString());
    emit unreadableFileSetAside(message);
    return moved;
}

QString SettingsStore::unreadableFileMessage(const std::filesystem::path& file, const std::filesystem::path& movedTo) {
    return QStringLiteral("The settings file %1 could not be read, so Runyard is using its default settings. "
                          "The unreadable file was moved to %2.")
        .arg(QString::fromStdString(file.string()), QString::fromStdString(movedTo.string()));
}

// Returns a copy. A key the file holds as null looks absent here, while hasValue() still finds it.
nlohmann::json SettingsStore::value(std::string_view key) const {
    auto it = values_.find(keyText(key));
    return it == values_.end() ? nlohmann::json() : *it;
}

bool SettingsStore::hasValue(std::string_view key) const {
    return values_.contains(keyText(key));
}

// Null stands for absence, so it removes the key instead of storing a null.
void SettingsStore::setValue(std::string_view key, const nlohmann::json& value) {
    if (value.is_null()) {
        removeValue(key);
        return;
    }
    if (store(key, value)) notify(key);
}

void SettingsStore::removeValue(std::string_view key) {
    if (store(key, std::nullopt)) notify(key);
}

void SettingsStore::setValueDeferred(std::string_view key, const nlohmann::json& value) {
    if (value.is_null()) {
        removeValue(key);
        return;
    }
    // The flag is up only around store(). A slot that sets another value during notify() therefore
    // writes at once, and its snapshot carries the deferred change along.
    deferWrite_ = true;
    bool changed = store(key, value);
    deferWrite_ = false;
    if (changed) notify(key);
}

// A write is also pending after an unreadable file could not be moved aside, so a flush then tries
// the move again.
void SettingsStore::flush() {
    if (pendingWrite_) persist();
}

void SettingsStore::waitForWrites() {
    // Applied directly, without waiting for the event loop. The queued call with the same result
    // arrives later and is dropped by its generation.
    if (writer_) applyWriteResult(writer_->waitUntilWritten());
}

// The order matters: waiting covers only snapshots the writer already has, so the deferred change
// must be handed over first.
void SettingsStore::writeAndWait() {
    flush();
    waitForWrites();
}

void SettingsStore::applyWriteResult(const SettingsFileWriter::Result& result) {
    // After waitForWrites() has applied generation 3, the queued results up to 3 change nothing.
    // Generation 0, meaning no write yet, is dropped here as well.
    if (result.generation <= appliedWrite_) return; // taken in already, or older than one that was
    appliedWrite_ = result.generation;
    if (result.error.empty()) {
        lastWriteError_.clear();
        return;
    }
    reportNotSaved("Failed to save settings: ", result.error);
}

bool SettingsStore::reportIfNotWritable() {
    const auto problem = platform::settingsFileWriteProblem(file_);
    if (!problem) return false;
    const std::string message = "Settings cannot be saved to " + file_.string() + " (" + *problem +
                                "). Changes made now will be lost when Runyard quits.";
    log::toOutput(log::settings(), message);
    // Not the last write's error: the first save that fails is reported too.
    emit settingsNotSaved(QString::fromStdString(message));
    return true;
}

void SettingsStore::reportNotSaved(const char* what, const std::string& error) {
    // Only the error text is compared, not the introduction. The same error twice in a row is
    // logged twice but signalled once, until a successful write clears it.
    const bool known = lastWriteError_ == error;
    lastWriteError_ = error;
    log::toOutput(log::settings(), what + error);
    if (!known) emit settingsNotSaved(QString::fromUtf8(what) + QString::fromStdString(error));
}

// No value means the key is erased. The return value says whether the content changed, even when
// `force` caused a write, so that callers signal real changes only. Removing an absent key neither
// writes nor signals.
bool SettingsStore::store(std::string_view key, const std::optional<nlohmann::json>& value, bool force) {
    std::string name = keyText(key);
    auto it = values_.find(name);
    bool changed = value ? (it == values_.end() || *it != *value) : it != values_.end();
    if (!changed && !force) return false;
    if (value)
        values_[name] = *value;
    else
        values_.erase(name);
    // Comes after the change, because the snapshot is taken from the values in memory.
    persist();
    return changed;
}

void SettingsStore::persist() {
    // Tested first, so that a deferred change does not yet touch an unreadable file.
    if (deferWrite_) {
        pendingWrite_ = true;
        return;
    }
    if (unreadable_ && !setAsideUnreadableFile()) {
        pendingWrite_ = true; // kept in memory; the file is not destroyed
        return;
    }
    // The snapshot holds all values, so it also covers any change deferred earlier.
    pendingWrite_ = false;
    // Passes a copy, so the writer's thread shares nothing with the values that setters go on
    // changing.
    writer_->submit(values_);
}

// Emits the setting's own signal, if it has one, and then settingChanged. Font family and size
// share one signal.
void SettingsStore::notify(std::string_view key) {
    if (key == settings::storageLocationKey) {
        StorageLocation location = settings::storageLocation(values_);
        // The stored JSON can differ and still decode to the same location; then only
        // settingChanged goes out.
        if (location != storageLocation_) {
            storageLocation_ = location;
            emit storageLocationChanged();
        }
    } else if (key == settings::warnOnExitIfRunningKey) {
        emit warnOnExitIfRunningChanged();
    } else if (key == settings::preferredTerminalBundleIdKey) {
        emit preferredTerminalChanged();
    } else if (key == settings::customTerminalKey) {
        emit customTerminalChanged();
    } else if (key == settings::outputFontFamilyKey || key == settings::outputFontSizeKey) {
        emit outputFontChanged();
    } else if (key == settings::outputBufferSizeKey) {
        emit outputBufferSizeChanged();
    } else if (key == settings::persistOutputKey) {
        emit persistOutputChanged();
    } else if (key == settings::outputRetainedRunsKey) {
        emit outputRetainedRunsChanged();
    } else if (key == settings::showInMenuBarKey) {
        emit showInMenuBarChanged();
    } else if (key == settings::sidebarWidthKey) {
        emit sidebarWidthChanged();
    }
    // Reached for every key, so settings without a signal of their own, such as the window frame,
    // can be observed too.
    emit settingChanged(QString::fromStdString(keyText(key)));
}

void SettingsStore::reload() {
    waitForWrites(); // what this store wrote last is on disk before the file is read
    platform::SettingsFileContents contents = platform::readSettingsFileContents(file_);
    unreadable_ = contents.unreadable;
    nlohmann::json fresh = std::move(contents.values);
    // Collects new and differing keys, then the ones that are gone. With a and b in memory and an
    // unchanged a plus a new c in the file, c and b are signalled.
    std::vector<std::string> changed;
    for (const auto& [key, value] : fresh.items())
        if (!values_.contains(key) || values_.at(key) != value) changed.push_back(key);
    for (const auto& [key, value] : values_.items())
        if (!fresh.contains(key)) changed.push_back(key);
    // Replaced before the signals, so that a slot reading any setting sees the reloaded file and
    // not a mixture.
    values_ = std::move(fresh);
    for (const auto& key : changed)
        notify(key);
}

void SettingsStore::setStorageLocation(const StorageLocation& location) {
    // Written even when equal; observers hear of it only when it changed.
    if (store(settings::storageLocationKey, location.toJson(), /*force=*/true))
        notify(settings::storageLocationKey);
}

// Sets the four numbers together so that a move or resize costs one write instead of up to four.
// Signals wait until all four are in place, so no slot reads half a frame.
void SettingsStore::saveWindowFrame(const QRectF& frame) {
    const std::pair<std::string_view, double> values[] = {{settings::windowFrameXKey, frame.x()},
                                                          {settings::windowFrameYKey, frame.y()},
                                                          {settings::windowFrameWidthKey, frame.width()},
                                                          {settings::windowFrameHeightKey, frame.height()}};
    std::vector<std::string_view> changed;
    for (const auto& [key, value] : values) {
        std::string name = keyText(key);
        // The comparison has to precede the assignment below, which would make the two equal.
        if (!values_.contains(name) || values_.at(name) != nlohmann::json(value)) changed.push_back(key);
        values_[name] = value;
    }
    if (changed.empty()) return;
    persist();
    for (auto key : changed)
        notify(key);
}

// The width decides whether a frame was saved. A missing position reads as 0, and each size falls
// back by itself: width 0 with height 700 gives the default width and 700.
std::optional<QRectF> SettingsStore::loadWindowFrame() const {
    if (!hasValue(settings::windowFrameWidthKey)) return std::nullopt;
    double x = settings::readDouble(values_, settings::windowFrameXKey).value_or(0);
    double y = settings::readDouble(values_, settings::windowFrameYKey).value_or(0);
    double width = settings::readDouble(values_, settings::windowFrameWidthKey).value_or(0);
    double height = settings::readDouble(values_, settings::windowFrameHeightKey).value_or(0);
    return QRectF(x, y, width > 0 ? width : settings::defaultWindowWidth,
                  height > 0 ? height : settings::defaultWindowHeight);
}

bool SettingsStore::warnOnExitIfRunning() const {
    return settings::warnOnExitIfRunning(values_);
}
void SettingsStore::setWarnOnExitIfRunning(bool warn) {
    setValue(settings::warnOnExitIfRunningKey, warn);
}

std::string SettingsStore::preferredTerminalBundleId() const {
    return settings::preferredTerminalBundleId(values_);
}
void SettingsStore::setPreferredTerminalBundleId(const std::string& id) {
    setValue(settings::preferredTerminalBundleIdKey, id);
}

// Text that does not parse throws, and the catch turns that into none, so a damaged entry does not
// reach the caller as an exception.
std::optional<CustomTerminal> SettingsStore::customTerminal() const {
    nlohmann::json stored = value(settings::customTerminalKey);
    try {
        // The nested object, or the same JSON kept as a text.
        if (stored.is_string()) stored = nlohmann::json::parse(stored.get<std::string>());
        CustomTerminal terminal = CustomTerminal::fromJson(stored);
        // An identifier of a built-in terminal is refused, so that a custom entry cannot stand in
        // for it.
        if (supportedTerminalFromBundleIdentifier(terminal.bundleIdentifier)) return std::nullopt;
        return terminal;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void SettingsStore::setCustomTerminal(const std::optional<CustomTerminal>& terminal) {
    if (terminal)
        setValue(settings::customTerminalKey, nlohmann::json(terminal->toJson()));
    else
        removeValue(settings::customTerminalKey);
}

// Searches the terminals available now, the custom one included. When the preferred one is not
// among them the result is none, but its stored id stays as it is.
std::optional<TerminalChoice> SettingsStore::preferredTerminal() const {
    std::string preferred = preferredTerminalBundleId();
    for (auto& choice : availableTerminalChoices(customTerminal()))
        if (choice.id() == preferred) return choice;
    return std::nullopt;
}

// Defaults are supplied while reading and are not stored, so value() still returns null for a
// setting nobody has set.
QString SettingsStore::outputFontFamily() const {
    return QString::fromStdString(settings::outputFontFamily(values_));
}
double SettingsStore::outputFontSize() const {
    return settings::outputFontSize(values_);
}
void SettingsStore::setOutputFontFamily(const QString& family) {
    setValue(settings::outputFontFamilyKey, family.toStdString());
}
void SettingsStore::setOutputFontSize(double size) {
    setValue(settings::outputFontSizeKey, size);
}

int64_t SettingsStore::outputBufferSize() const {
    return settings::outputBufferSize(values_);
}
void SettingsStore::setOutputBufferSize(int64_t lines) {
    setValue(settings::outputBufferSizeKey, lines);
}

bool SettingsStore::persistOutput() const {
    return settings::persistOutput(values_);
}
void SettingsStore::setPersistOutput(bool persist) {
    setValue(settings::persistOutputKey, persist);
}

int64_t SettingsStore::outputRetainedRuns() const {
    return settings::outputRetainedRuns(values_);
}
void SettingsStore::setOutputRetainedRuns(int64_t runs) {
    // Reading treats 0 as not set and returns 5, so a request for 0 would keep more runs than a
    // request for 1. Both 0 and -3 are stored as 1.
    setValue(settings::outputRetainedRunsKey, std::max<int64_t>(runs, 1));
}

bool SettingsStore::showInMenuBar() const {
    return settings::showInMenuBar(values_);
}
void SettingsStore::setShowInMenuBar(bool show) {
    setValue(settings::showInMenuBarKey, show);
}

std::optional<double> SettingsStore::sidebarWidth() const {
    return settings::sidebarWidth(values_);
}
// Stored as given, because the range is handled on reading: 0 reads back as 220 and -10 as none.
void SettingsStore::setSidebarWidth(double width) {
    setValue(settings::sidebarWidthKey, width);
}

// Built once, so the reference stays valid between calls. These are only the sizes on offer:
// setOutputBufferSize() accepts other numbers, so the current size need not be in the list.
const std::vector<OutputBufferSizeOption>& SettingsStore::outputBufferSizeOptions() {
    static const std::vector<OutputBufferSizeOption> options = {
        {QStringLiteral("10,000 lines"), 10000},   {QStringLiteral("25,000 lines"), 25000},
        {QStringLiteral("50,000 lines"), 50000},   {QStringLiteral("100,000 lines"), 100000},
        {QStringLiteral("500,000 lines"), 500000},
    };
    return options;
}

} // namespace runyard
