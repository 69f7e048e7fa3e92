/*
 * Exercises a run's record on its own: entries come straight from the two factory functions, and
 * the tests feed them output lines and setter calls, then read back the buffer, links, counters
 * and signals. No test here asks a manager to launch anything, so an entry keeps its initial
 * status until a test sets another. A QSignalSpy counts only what is emitted after its
 * construction, so each spy is made after the set-up that should not count and before the calls
 * that should.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Runyard/engine/supervision/RunningProcess.h"
#include "tests/engine_supervision/EngineTestSupport.h"

namespace runyard {
namespace {

// The capacity of 100 lines is well above what the tests using this helper append, so nothing is
// dropped and index 0 is the first line since creation or the last clear.
RunningProcessPtr adHoc() {
    test::application();
    return RunningProcess::createAdHoc("npm run dev", "/tmp", 100);
}

std::vector<std::string> links(const RunningProcess& entry) {
    std::vector<std::string> result;
    for (const auto& url : entry.detectedURLs())
        result.push_back(url.toString().toStdString());
    return result;
}

TEST(RunningProcess, RewritesSchemeLessLinksAndCollectsThem) {
    auto entry = adHoc();
    entry->appendOutput("Local: //localhost:3000/app", false);
    entry->appendOutput("Network: //192.168.1.20:8080", false);
    entry->appendOutput("Already http://example.com/x fine", false);
    // Two near misses: a double slash before a space, and one before a bare word with neither port
    // nor dot. Both stay as typed and add no link, yet the line still counts as an append.
    entry->appendOutput("no // space and //word alone", false);
    auto texts = test::bufferTexts(*entry);
    EXPECT_EQ(texts[0], "Local: http://localhost:3000/app");
    EXPECT_EQ(texts[1], "Network: http://192.168.1.20:8080");
    EXPECT_EQ(texts[2], "Already http://example.com/x fine");
    EXPECT_EQ(texts[3], "no // space and //word alone");
    // Links are taken from the rewritten text, in order of appearance, so the first two already
    // carry their scheme.
    EXPECT_EQ(links(*entry), (std::vector<std::string>{"http://localhost:3000/app",
                                                       "http://192.168.1.20:8080", "http://example.com/x"}));
    EXPECT_EQ(entry->outputAppendCount(), 4);
}

TEST(RunningProcess, KeepsAtMostFiveDistinctLinks) {
    auto entry = adHoc();
    entry->appendOutput("http://a.com http://a.com", false);
    // The repeated a.com is skipped within a line and across lines, so only b.com is new here and
    // the next line's three links bring the list to exactly five.
    entry->appendOutput("http://a.com and http://b.com", false);
    entry->appendOutput("http://c.com http://d.com http://e.com", false);
    EXPECT_EQ(links(*entry), (std::vector<std::string>{"http://a.com", "http://b.com", "http://c.com",
                                                       "http://d.com", "http://e.com"}));
    // The size alone would also fit a list that swaps an old link for the new one; the silent
    // signal speaks against that.
    QSignalSpy spy(entry.get(), &RunningProcess::detectedURLsChanged);
    entry->appendOutput("http://f.com", false);
    EXPECT_EQ(entry->detectedURLs().size(), 5u);
    EXPECT_EQ(spy.count(), 0);
}

// One signal follows every change a sidebar row or the tray summary shows, and nothing else.
TEST(RunningProcess, RowFactsChangeWithEachFactARowShows) {
    auto entry = adHoc();
    QSignalSpy facts(entry.get(), &RunningProcess::rowFactsChanged);
    QSignalSpy status(entry.get(), &RunningProcess::statusChanged);
    // Each of these five calls must differ from the entry's current value to count: an ad-hoc
    // entry begins as starting and with isAdHoc true. The status change emits both signals, hence
    // five against one.
    entry->setStatus(ProcessStatus::running());
    entry->setDisplayName("web");
    entry->setCustomIconType(std::string("redis"));
    entry->setCommandConfigId(platform::Uuid::random());
    entry->setIsAdHoc(false);
    EXPECT_EQ(facts.count(), 5);
    EXPECT_EQ(status.count(), 1);

    // The same values again, and facts no row shows.
    entry->setStatus(ProcessStatus::running());
    entry->setDisplayName("web");
    entry->setIsAdHoc(false);
    entry->setWorkingDirectory("/var");
    entry->setMemoryUsageBytes(1024);
    EXPECT_EQ(facts.count(), 5);
}

TEST(RunningProcess, ClearingStartsANewGenerationAndKeepsLinks) {
    auto entry = adHoc();
    QSignalSpy countSpy(entry.get(), &RunningProcess::outputAppendCountChanged);
    QSignalSpy generationSpy(entry.get(), &RunningProcess::outputGenerationChanged);
    // With nothing appended the count is already 0, so it stays silent, but the generation still
    // advances. The second clear takes the count from 1 to 0 and the generation to 2.
    entry->clearOutput();
    EXPECT_EQ(countSpy.count(), 0);
    EXPECT_EQ(generationSpy.count(), 1);
    entry->appendOutput("see http://x.com", true);
    EXPECT_TRUE(entry->outputBuffer()[0].isError);
    entry->clearOutput();
    EXPECT_EQ(entry->outputAppendCount(), 0);
    EXPECT_EQ(entry->outputGeneration(), 2);
    EXPECT_TRUE(entry->outputBuffer().isEmpty());
    EXPECT_EQ(entry->detectedURLs().size(), 1u);
}

TEST(RunningProcess, OutputBufferIsBoundedInBytesAsWellAsLines) {
    test::application();
    auto entry = RunningProcess::createAdHoc("flood", "/tmp", 100000);
    const size_t limit = entry->outputBuffer().maxBytes();
    EXPECT_EQ(limit, RunningProcess::outputBufferByteLimit(100000));
    const std::string piece(64 * 1024, 'x');
    // The division gives the number of pieces whose text alone fills the byte limit; 200 more
    // force old lines out.
    const int64_t appended = int64_t(limit / piece.size()) + 200;
    for (int64_t i = 0; i < appended; ++i)
        entry->appendOutput(piece, false);
    EXPECT_LE(entry->outputBuffer().bytes(), limit);
    EXPECT_LT(entry->outputBuffer().count(), appended);
    // A lower bound guards against trimming far too much: over 900 pieces of 64 KiB means more
    // than 56 MiB is kept.
    EXPECT_GT(entry->outputBuffer().count(), 900);
    EXPECT_EQ(entry->outputAppendCount(), appended); // the view still sees every append
    // Short lines are bounded by the line capacity, as before.
    auto small = RunningProcess::createAdHoc("lines", "/tmp", 100);
    for (int i = 0; i < 150; ++i)
        small->appendOutput("line " + std::to_string(i), false);
    EXPECT_EQ(small->outputBuffer().count(), 100);
    EXPECT_EQ(small->outputBuffer()[0].text, "line 50");
}

TEST(RunningProcess, ObservedFieldsSignalOnlyOnChange) {
    auto entry = adHoc();
    QSignalSpy statusSpy(entry.get(), &RunningProcess::statusChanged);
    // This equals the initial status, so it emits nothing; the first crashed(3) gives the single
    // signal and its repeat none.
    entry->setStatus(ProcessStatus::starting());
    entry->setStatus(ProcessStatus::crashed(3));
    entry->setStatus(ProcessStatus::crashed(3));
    EXPECT_EQ(statusSpy.count(), 1);
    QSignalSpy uptimeSpy(entry.get(), &RunningProcess::accumulatedUptimeChanged);
    entry->setAccumulatedUptime(0);
    // NaN is unequal even to itself, so both NaN calls pass as changes, while 0 matches the
    // initial value: 0 + 1 + 1 = 2.
    entry->setAccumulatedUptime(std::nan(""));
    entry->setAccumulatedUptime(std::nan(""));
    EXPECT_EQ(uptimeSpy.count(), 2);
}

TEST(RunningProcess, InitialisersAndUptimeBeforeTheFirstLaunch) {
    test::application();
    CommandConfig config;
    config.name = "web";
    config.command = "npm start";
    config.autoRestart = true;
    config.restartDelaySeconds = 3;
    config.environmentVariables = {{"PORT", "3000"}};
    config.customIconType = "node";
    // Without an explicit name the entry takes the configuration's. Each entry gets its own id and
    // keeps the configuration's id separately, so two runs of one command stay distinguishable.
    auto first = RunningProcess::createFromCommand(config, std::nullopt, 10);
    auto second = RunningProcess::createFromCommand(config, std::string("web (2)"), 10);
    EXPECT_NE(first->id(), second->id());
    EXPECT_NE(first->id(), config.id);
    EXPECT_EQ(first->commandConfigId(), config.id);
    EXPECT_EQ(first->displayName(), "web");
    EXPECT_EQ(second->displayName(), "web (2)");
    EXPECT_EQ(second->originalName(), "web (2)");
    EXPECT_TRUE(first->autoRestart());
    EXPECT_EQ(first->environmentVariables().at("PORT"), "3000");
    EXPECT_EQ(first->customIconType(), std::optional<std::string>("node"));
    EXPECT_TRUE(first->status().is(ProcessStatus::Kind::starting));
    EXPECT_EQ(first->uptime(), 0);
    EXPECT_EQ(first->startedAtText(), QString("—"));

    // Only the display name is trimmed and cut at the first line break; the command text keeps its
    // spaces and second line.
    auto adHocEntry = RunningProcess::createAdHoc("  tail -f log\nmore", "~", 10);
    EXPECT_TRUE(adHocEntry->isAdHoc());
    EXPECT_FALSE(adHocEntry->commandConfigId());
    EXPECT_EQ(adHocEntry->displayName(), "tail -f log");
    EXPECT_EQ(adHocEntry->commandText(), "  tail -f log\nmore");
}

} // namespace
} // namespace runyard
