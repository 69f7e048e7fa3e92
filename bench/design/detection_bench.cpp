// Command-type detection: a realistic mix of command lines, detected without the cache (every pattern
// tried in order until one matches) and through the cache, plus the worst case (no pattern matches).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <vector>

#include "Runyard/design/CommandTypeDetection.h"

using namespace runyard::design;

namespace {

// The 20 strings are built on the first call and shared by reference after that, so the loops pay
// for detection and not for building QStrings.
const std::vector<QString>& commands() {
    static const std::vector<QString> list = {
        "npm run dev", "python3 manage.py runserver", "/usr/bin/env python3 server.py", "./venv/bin/python app.py",
        "uvicorn app:app --reload", "docker compose up", "cargo watch -x run", "go run ./cmd/server",
        "redis-server", "pg_ctl start", "bundle exec rails s", "NODE_ENV=production node server.js",
        "cd web && npm run dev", "perl script.pl", "xcrun simctl list", "ffmpeg -i in.mp4 out.webm",
        "kubectl port-forward svc/api 8080:80", "hugo server -D", "make watch", "./gradlew bootRun",
    };
    return list;
}

// One iteration detects one command and the index wraps after 20, so the reported time is an
// average over the mix. DoNotOptimize keeps the compiler from removing a call whose result is
// unused.
void uncachedMix(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(detectCommandTypeUncached(commands()[i++ % commands().size()]));
    }
}
BENCHMARK(uncachedMix);

void uncachedNoMatch(benchmark::State& state) {
    const QString text = QStringLiteral("./scripts/start-everything --port 8080 --host 0.0.0.0 --verbose");
    for (auto _ : state) benchmark::DoNotOptimize(detectCommandTypeUncached(text));
}
BENCHMARK(uncachedNoMatch);

void uncachedLongLine(benchmark::State& state) {
    // 11 + 2000 characters, to show how the cost of trying the patterns grows with the length of
    // the line.
    const QString text = QStringLiteral("somebinary ") + QString(2000, QChar(u'a'));
    for (auto _ : state) benchmark::DoNotOptimize(detectCommandTypeUncached(text));
}
BENCHMARK(uncachedLongLine);

void uncachedNonAsciiStart(benchmark::State& state) {
    // A text that starts with a non-ASCII letter: every pattern is tried.
    const QString text = QString::fromUtf8("énorme-serveur --port 8080 --host 0.0.0.0 --verbose");
    for (auto _ : state) benchmark::DoNotOptimize(detectCommandTypeUncached(text));
}
BENCHMARK(uncachedNonAsciiStart);

void cachedMix(benchmark::State& state) {
    // Detecting every command once before the loop keeps the first, uncached detection of each out
    // of the timing.
    for (const auto& c : commands()) detectCommandType(c);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(detectCommandType(commands()[i++ % commands().size()]));
    }
}
BENCHMARK(cachedMix);

void chosenType(benchmark::State& state) {
    // Passes a type along with a command of another kind ("npm run dev"), to time the call when
    // the type is already given.
    const std::optional<QString> chosen = QStringLiteral("docker");
    for (auto _ : state) benchmark::DoNotOptimize(detectCommandType(commands()[0], chosen));
}
BENCHMARK(chosenType);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Takes the library's own flags, such as a filter, out of the arguments, so it must come
    // before the benchmarks are run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
