/*
 * Exercises the record kept for one process: its output lines and the links found in them, its
 * counters, its observed fields and its starting values. Entries come from a saved command or from
 * free text, and no process is launched here. Output goes in through appendOutput, which rewrites
 * the text, collects links and raises the append count. QSignalSpy objects are attached after an
 * entry is created, so they count only the signals that later calls emit.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Runyard/engine/supervision/RunningProcess.h"
#include "tests/app_engine/EngineTestSupport.h"

namespace runyard {
namespace {

RunningProcessPtr adHoc() {
    test::application();
    return RunningProcess::createAdHoc("npm run dev", "/tmp", 100);
}

// Keeps the order in which the entry holds its links, so comparisons check order as well as
// content.
std::vector<std::string> links(const RunningProcess& entry) {
    std::vector<std::string> result;
    for (const auto& url : entry.detectedURLs())
        result.push_back(url.toString().toStdString());
    return result;
}

TEST(RunningProcess, RewritesSchemeLessLinksAndCollectsThem) {
    auto entry = adHoc();
    // A missing scheme is filled in when a host follows the slashes, here localhost or an IP
    // address with a port. A link with a scheme stays as it is, and so do bare slashes and a plain
    // word.
    entry->appendOutput("Local: //localhost:3000/app", false);
    entry->appendOutput("Network: //192.168.1.20:8080", false);
    entry->appendOutput("Already http://example.com/x fine", false);
    entry->appendOutput("no // space and //word alone", false);
    auto texts = test::bufferTexts(*entry);
    EXPECT_EQ(texts[0], "Local: http://localhost:3000/app");
    EXPECT_EQ(texts[1], "Network: http://192.168.1.20:8080");
    EXPECT_EQ(texts[2], "Already http://example.com/x fine");
    EXPECT_EQ(texts[3], "no // space and //word alone");
    EXPECT_EQ(links(*entry), (std::vector<std::string>{"http://localhost:3000/app",
                                                       "http://192.168.1.20:8080", "http://example.com/x"}));
    // Appends are counted per call, whether or not the line held a link.
    EXPECT_EQ(entry->outputAppendCount(), 4);
}

TEST(RunningProcess, KeepsAtMostFiveDistinctLinks) {
    auto entry = adHoc();
    // The repeated a.com is stored once, both within a line and across lines, so these three lines
    // give exactly five links.
    entry->appendOutput("http://a.com http://a.com", false);
    entry->appendOutput("http://a.com and http://b.com", false);
    entry->appendOutput("http://c.com http://d.com http://e.com", false);
    EXPECT_EQ(links(*entry), (std::vector<std::string>{"http://a.com", "http://b.com", "http://c.com",
                                                       "http://d.com", "http://e.com"}));
    // Attached once the list is full, so a count of 0 means the sixth link was dropped without a
    // signal.
    QSignalSpy spy(entry.get(), &RunningProcess::detectedURLsChanged);
    entry->appendOutput("http://f.com", false);
    EXPECT_EQ(entry->detectedURLs().size(), 5u);
    EXPECT_EQ(spy.count(), 0);
}

TEST(RunningProcess, ClearingStartsANewGenerationAndKeepsLinks) {
    auto entry = adHoc();
    QSignalSpy countSpy(entry.get(), &RunningProcess::outputAppendCountChanged);
    QSignalSpy generationSpy(entry.get(), &RunningProcess::outputGenerationChanged);
    // The append count is already 0, so clearing does not signal it, yet the generation still
    // advances even though there was nothing to clear.
    entry->clearOutput();
    EXPECT_EQ(countSpy.count(), 0);
    EXPECT_EQ(generationSpy.count(), 1);
    entry->appendOutput("see http://x.com", true);
    EXPECT_TRUE(entry->outputBuffer()[0].isError);
    // This clear takes the count from 1 back to 0 and the generation from 1 to 2. The link
    // outlives the line it was found in.
    entry->clearOutput();
    EXPECT_EQ(entry->outputAppendCount(), 0);
    EXPECT_EQ(entry->outputGeneration(), 2);
    EXPECT_TRUE(entry->outputBuffer().isEmpty());
    EXPECT_EQ(entry->detectedURLs().size(), 1u);
}

TEST(RunningProcess, ObservedFieldsSignalOnlyOnChange) {
    auto entry = adHoc();
    QSignalSpy statusSpy(entry.get(), &RunningProcess::statusChanged);
    // The entry already has this status, so nothing is signalled. Of the two equal crashed values
    // only the first is a change, which gives one signal in total.
    entry->setStatus(ProcessStatus::starting());
    entry->setStatus(ProcessStatus::crashed(3));
    entry->setStatus(ProcessStatus::crashed(3));
    EXPECT_EQ(statusSpy.count(), 1);
    QSignalSpy uptimeSpy(entry.get(), &RunningProcess::accumulatedUptimeChanged);
    entry->setAccumulatedUptime(0);
    // NaN never equals itself, so setting it twice counts as two changes, while the 0 above
    // matches the initial value and adds none.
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
    // Both entries come from one command: they share its config id but have ids of their own.
    // Without a given name the command's name is shown; a given name becomes both the display name
    // and the original name.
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

    // The display name is the trimmed first line, while the command text keeps its leading spaces
    // and its second line.
    auto adHocEntry = RunningProcess::createAdHoc("  tail -f log\nmore", "~", 10);
    EXPECT_TRUE(adHocEntry->isAdHoc());
    EXPECT_FALSE(adHocEntry->commandConfigId());
    EXPECT_EQ(adHocEntry->displayName(), "tail -f log");
    EXPECT_EQ(adHocEntry->commandText(), "  tail -f log\nmore");
}

} // namespace
} // namespace runyard
