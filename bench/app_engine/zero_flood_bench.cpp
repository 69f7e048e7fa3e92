// A saved command writes a stream without a single line break (`head -c <bytes> /dev/zero`), capture
// on. Everything it writes arrives as 64 KiB pieces of one endless line. Measures the engine's peak
// resident size (VmHWM), what the entry's output buffer holds (lines and bytes against its byte bound),
// the output store's size with its write-ahead log against the size cap, and the lines the writer
// dropped and reported.
//
//   app_engine_zero_flood_bench [bytes]      (default 2G; a number with an optional K, M or G)
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "shared/runtime/OutputStore.h"
#include "shared/runtime/OutputWriter.h"
#include "shared/runtime/RuntimeRegistry.h"

using namespace runyard;
namespace fs = std::filesystem;

namespace {

double megabytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS").
double statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) * 1024.0;
    return 0;
}

double fileBytes(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : double(size);
}

} // namespace

int main(int argc, char** argv) {
    const std::string amount = argc > 1 ? argv[1] : "2G";
    char pattern[] = "/tmp/runyard-zero-bench-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    for (const char* sub : {"home", "data", "config", "run", "work", "catalogue"})
        fs::create_directories(root / sub);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("SHELL", "/bin/sh", 1);

    QCoreApplication app(argc, argv);
    int exitCode = 0;
    {
        SettingsStore settings(root / "config" / "com.zorvane.Runyard.json");
        settings.setOutputBufferSize(100000);
        auto database =
            std::make_shared<CatalogueDatabase>(StorageLocation::custom((root / "catalogue").string()));
        AppState state(database, &settings);
        const fs::path storePath = root / "run" / "output.sqlite";
        auto store = OutputStore::open(storePath, OutputStore::sharedLinesPerRunCap);
        auto registry = RuntimeRegistry::open(root / "run" / "runtime.sqlite");
        auto engine = std::make_unique<ProcessManager>(&state, registry, store);
        ProcessManager& manager = *engine;
        state.setProcessManager(std::move(engine));

        CommandConfig config;
        config.name = "zero";
        config.command = "head -c " + amount + " /dev/zero";
        config.workingDirectory = (root / "work").string();
        database->write([&](db::Connection& c) { config.save(c); });
        state.setSavedCommands({config});

        const double residentBefore = statusBytes("VmRSS");
        QElapsedTimer clock;
        clock.start();
        auto entry = manager.start(config);
        auto writer = manager.outputWriter(entry->id());
        QObject::connect(entry.get(), &RunningProcess::statusChanged, &app, [&] {
            if (!entry->status().isActive()) app.quit();
        });
        if (entry->status().isActive()) app.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        manager.executor().waitForIdle();
        if (writer) writer->close();
        // Before the stored lines are read back below, which takes memory of its own.
        const double peakResident = statusBytes("VmHWM");

        const auto run = store->run(entry->id().toString());
        int64_t notices = 0;
        int64_t storedLines = 0;
        for (const auto& line : store->lines(entry->id().toString())) {
            ++storedLines;
            if (line.stream == "sys" && line.text.rfind(OutputStore::dropNoticePrefix, 0) == 0) ++notices;
        }
        const double storeBytes =
            fileBytes(storePath) + fileBytes(storePath.string() + "-wal") + fileBytes(storePath.string() + "-shm");
        const auto& buffer = entry->outputBuffer();

        std::printf("command:                  %s (%.2f s)\n", config.command.c_str(), seconds);
        std::printf("status:                   %s\n", entry->status().displayText().c_str());
        std::printf("lines appended:           %lld (pieces of at most 64 KiB)\n",
                    (long long)entry->outputAppendCount());
        std::printf("buffer:                   %lld of %lld lines, %.1f MB held (bound %.1f MB)\n",
                    (long long)buffer.count(), (long long)buffer.capacity(), megabytes(double(buffer.bytes())),
                    megabytes(double(buffer.maxBytes())));
        std::printf("peak resident size:       %.1f MB (%.1f MB before the run)\n", megabytes(peakResident),
                    megabytes(residentBefore));
        std::printf("output store with WAL:    %.1f MB (size cap %.1f MB)\n", megabytes(storeBytes),
                    megabytes(double(OutputStore::sizeLimitBytes)));
        std::printf("writer:                   %lld lines stored, %lld dropped, %lld drop notice(s) stored\n",
                    run ? (long long)run->lineCount : (long long)storedLines,
                    writer ? (long long)writer->droppedLines() : -1LL, (long long)notices);
        if (!run || entry->status() != ProcessStatus::stopped()) exitCode = 1;
        if (buffer.bytes() > buffer.maxBytes()) exitCode = 1;
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return exitCode;
}
