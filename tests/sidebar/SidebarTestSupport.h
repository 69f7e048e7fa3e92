#pragma once
// Set-up of the sidebar's widget tests: a real application state over a catalogue in a temporary
// folder, a real process engine over private stores, recording fakes of the outside services, and
// helpers that place entries and separators, drive the list with the pointer and the keyboard, and
// read the stored sidebar back.
#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "Runyard/sidebar/SidebarListModel.h"
#include "Runyard/sidebar/SidebarListView.h"
#include "Runyard/sidebar/SidebarView.h"
#include "tests/engine_supervision/EngineTestSupport.h"
#include "tests/gui_support/GuiStateTest.h"

namespace runyard::test {

using Kind = ProcessStatus::Kind;
using platform::Uuid;

// A drag's payload of plain text.
inline std::unique_ptr<QMimeData> textPayload(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

class SidebarTest : public GuiStateTest {
  protected:
    void TearDown() override {
        view.reset();
        GuiStateTest::TearDown();
    }

    using GuiStateTest::save;

    // A command that a stop ends: the shell becomes `sleep` (an interactive shell ignores SIGTERM).
    static constexpr const char* sleeper = "exec sleep 30";
    // Waits until the entry runs `sleep` itself, so that a stop reaches it.
    bool waitUntilSleeping(const RunningProcessPtr& process) {
        return waitFor([&] { return process->status().is(Kind::running); }) && waitForProgram(*process, "sleep");
    }
    std::string selectedName() {
        auto selected = state->selectedProcess();
        return selected ? selected->displayName() : "(none)";
    }

    // A stopped entry of a new saved command, appended to the sidebar.
    RunningProcessPtr entry(const std::string& name, const std::string& text = sleeper,
                            ProcessStatus status = ProcessStatus::stopped()) {
        auto config = save(name, text);
        auto process = RunningProcess::createFromCommand(config, std::nullopt, 1000);
        process->setStatus(status);
        state->appendProcess(process);
        return process;
    }
    RunningProcessPtr adHoc(const std::string& text, ProcessStatus status = ProcessStatus::stopped()) {
        auto process = RunningProcess::createAdHoc(text, workDir, 1000);
        process->setStatus(status);
        state->appendProcess(process);
        return process;
    }
    // A separator appended at the end of the order.
    Uuid separator(const std::string& label, std::optional<std::string> icon = std::nullopt) {
        SidebarSeparator value{Uuid::random(), label, std::move(icon), 0};
        state->modifySidebarSeparators([&](auto& list) { list.push_back(value); });
        state->modifySidebarItemOrder([&](auto& order) { order.push_back(value.id); });
        state->persistSidebarState();
        return value.id;
    }

    // The sidebar, shown in a window of its own.
    SidebarView& makeView(int width = 280, int height = 600) {
        view = std::make_unique<SidebarView>(*state);
        view->resize(width, height);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    sidebar::SidebarListView& list() { return *view->list(); }
    sidebar::SidebarListModel& model() { return list().listModel(); }
    QWidget* viewport() { return list().viewport(); }
    int rowOf(const Uuid& id) { return model().rowOf(id); }
    QRect rowRect(const Uuid& id) { return list().visualRect(model().index(rowOf(id))); }
    QPoint rowCenter(const Uuid& id) { return rowRect(id).center(); }

    void hover(const QPoint& pos) {
        QMouseEvent move(QEvent::MouseMove, QPointF(pos), viewport()->mapToGlobal(QPointF(pos)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
    }
    void click(const QPoint& pos, Qt::MouseButton button = Qt::LeftButton) {
        hover(pos);
        QTest::mouseClick(viewport(), button, Qt::NoModifier, pos);
    }
    // A press and its release. `time` is the window system's time of both (0: none given, the moment each
    // is seen counts); a press within a few milliseconds of the key's last release continues a held key.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false, quint64 time = 0) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, key == Qt::Key_Space ? " " : QString(), autoRepeat);
        press.setTimestamp(time);
        QApplication::sendEvent(&list(), &press);
        keyRelease(key, modifiers, autoRepeat, time);
    }
    void keyRelease(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false,
                    quint64 time = 0) {
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, key == Qt::Key_Space ? " " : QString(), autoRepeat);
        release.setTimestamp(time);
        QApplication::sendEvent(&list(), &release);
    }

    // The names of the stored rows, in stored order ("#" before a separator's label).
    std::vector<std::string> storedNames() {
        state->waitForCatalogueWrites();
        auto contents = state->catalogueDatabase()->read(
            [](db::Connection& c) { return CatalogueDatabase::fetchSidebarItems(c); });
        struct Row {
            int64_t order;
            std::string name;
        };
        std::vector<Row> rows;
        for (const auto& p : contents.processes)
            rows.push_back({p.sortOrder, p.displayName});
        for (const auto& s : contents.separators)
            rows.push_back({s.sortOrder, "#" + s.label});
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
        std::vector<std::string> names;
        for (const auto& row : rows)
            names.push_back(row.name);
        return names;
    }
    // The rows on screen, by name ("#" before separators, "--" for the "Ad Hoc" divider).
    std::vector<std::string> shownNames() {
        std::vector<std::string> names;
        for (const auto& row : model().rows()) {
            if (row.isProcess())
                names.push_back(row.entry->displayName());
            else if (row.isSeparator())
                names.push_back("#" + row.separator.label);
            else
                names.push_back("--");
        }
        return names;
    }

    QImage grabList() { return list().viewport()->grab().toImage(); }

    std::unique_ptr<SidebarView> view;
};

} // namespace runyard::test
