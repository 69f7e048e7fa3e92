// Reordering by drag and drop, driven by synthetic drag events on the list: the stored order, refused
// drops, and the drop-target line.
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTimer>

#include "Runyard/design/Colors.h"
#include "tests/sidebar/SidebarTestSupport.h"

namespace runyard::test {
namespace {

class DragAndDropTest : public SidebarTest {
  protected:
    static QString dragId(const RunningProcessPtr& entry) {
        return QString::fromStdString(sidebarDragID(true, entry->id()));
    }
    // Enters the list at `from`, moves to `to` and drops there; returns whether the drop was taken.
    bool drag(const QString& text, const QPoint& to, std::optional<QPoint> from = std::nullopt) {
        auto data = textPayload(text);
        const QPoint start = from.value_or(to);
        QDragEnterEvent enter(start, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDragMoveEvent move(to, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(viewport(), &leave);
            return false;
        }
        QDropEvent drop(QPointF(to), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &drop);
        return drop.isAccepted();
    }
};

TEST_F(DragAndDropTest, ADroppedRowLandsRightAboveTheTargetAndTheOrderIsStored) {
    auto a = entry("A");
    auto b = entry("B");
    auto c = entry("C");
    auto tools = separator("Tools");
    auto d = entry("D");
    makeView();

    EXPECT_TRUE(drag(dragId(a), rowCenter(c->id())));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"B", "A", "C", "#Tools", "D"}));
    EXPECT_EQ(storedNames(), shownNames());

    // A separator dragged below its group takes the group's rows out of it.
    EXPECT_TRUE(drag(QString::fromStdString(sidebarDragID(false, tools)), rowCenter(d->id())));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"B", "A", "C", "#Tools", "D"}));
    EXPECT_TRUE(drag(dragId(d), rowCenter(b->id())));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"D", "B", "A", "C", "#Tools"}));

    // Onto the row just below: the order stays, and the drop is taken.
    EXPECT_TRUE(drag(dragId(b), rowCenter(a->id())));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"D", "B", "A", "C", "#Tools"}));
    // Onto the last row: just above it; there is no place after it.
    EXPECT_TRUE(drag(dragId(d), rowCenter(tools)));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"B", "A", "C", "D", "#Tools"}));
}

TEST_F(DragAndDropTest, DropsThatNameNoOtherShownRowAreRefused) {
    auto a = entry("A");
    auto b = entry("B");
    auto h = adHoc("npm run dev");
    makeView();
    const auto before = storedNames();
    const QRect last = rowRect(h->id());
    const QPoint belowLast(last.center().x(), last.bottom() + 30);
    const QPoint divider = list().visualRect(model().index(rowOf(h->id()) - 1)).center();
    struct Case {
        const char* name;
        QString text;
        QPoint at;
    } cases[] = {
        {"empty text", "", rowCenter(a->id())},
        {"foreign text", "hello", rowCenter(a->id())},
        {"a huge text", "process:" + QString(200000, 'x'), rowCenter(a->id())},
        {"a row onto itself", dragId(a), rowCenter(a->id())},
        {"a deleted row", QString::fromStdString(sidebarDragID(true, Uuid::random())), rowCenter(a->id())},
        {"onto the divider", dragId(a), divider},
        {"below the last row", dragId(a), belowLast},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(drag(c.text, c.at)) << c.name;
        EXPECT_EQ(storedNames(), before) << c.name;
        EXPECT_TRUE(waitFor([&] { return !list().dropTargetId(); })) << c.name;
    }
    // Ad-hoc rows reorder among themselves in the sidebar's order; they are never stored.
    auto h2 = adHoc("make watch");
    EXPECT_TRUE(drag(dragId(h2), rowCenter(h->id())));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"A", "B", "--", "make watch", "npm run dev"}));
    EXPECT_EQ(storedNames(), before);
    (void)b;
}

// While a drag moves over the list, the list takes it only where the model would take the drop, so the
// pointer never shows "accepted" over a drop that is then refused.
TEST_F(DragAndDropTest, AMovingDragIsTakenExactlyWhereTheDropWouldBe) {
    auto a = entry("A");
    auto b = entry("B");
    auto h = adHoc("npm run dev");
    makeView();
    const QPoint divider = list().visualRect(model().index(rowOf(h->id()) - 1)).center();
    struct Case {
        const char* name;
        QString text;
        QPoint at;
        bool taken;
    } cases[] = {
        {"onto another row", dragId(a), rowCenter(b->id()), true},
        {"an ad-hoc row onto a saved one", dragId(h), rowCenter(a->id()), true},
        {"a row onto itself", dragId(a), rowCenter(a->id()), false},
        {"foreign text", "hello", rowCenter(b->id()), false},
        {"a deleted row", QString::fromStdString(sidebarDragID(true, Uuid::random())), rowCenter(b->id()), false},
        {"onto the divider", dragId(a), divider, false},
    };
    for (const auto& c : cases) {
        auto data = textPayload(c.text);
        QDragEnterEvent enter(c.at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &enter);
        QDragMoveEvent move(c.at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
        EXPECT_EQ(move.isAccepted(), c.taken) << c.name;
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport(), &leave);
    }
}

TEST_F(DragAndDropTest, ARowMissingFromTheStoredOrderStillMoves) {
    auto a = entry("A");
    auto b = entry("B");
    // An entry that the order lacks (shown after the ordered rows).
    auto config = save("C", sleeper);
    auto c = RunningProcess::createFromCommand(config, std::nullopt, 100);
    c->setStatus(ProcessStatus::stopped());
    state->modifyRunningProcesses([&](auto& list) { list.push_back(c); });
    makeView();
    ASSERT_EQ(shownNames(), (std::vector<std::string>{"A", "B", "C"}));

    EXPECT_TRUE(drag(dragId(c), rowCenter(a->id())));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"C", "A", "B"}));
    (void)b;
}

TEST_F(DragAndDropTest, TheDropLineFollowsTheRowUnderTheDrag) {
    auto a = entry("A");
    auto b = entry("B");
    auto c = entry("C");
    makeView();
    auto data = textPayload(dragId(a));
    auto send = [&](QEvent& event) { QApplication::sendEvent(viewport(), &event); };
    auto lineShown = [&](const Uuid& id) {
        const QRect row = rowRect(id);
        return hasColor(grabList(), QRect(row.left() + 8, row.top(), row.width() - 16, 2), design::Color::accentBlue(), 4);
    };

    QDragEnterEvent enter(rowCenter(b->id()), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    send(enter);
    EXPECT_EQ(list().dropTargetId(), b->id());
    ASSERT_TRUE(waitFor([&] { return list().dropLineOpacity() >= 1.0; }));
    EXPECT_TRUE(lineShown(b->id()));
    EXPECT_FALSE(lineShown(c->id()));

    // Moving on to the next row moves the line; leaving the old row does not take it from the new one.
    QDragMoveEvent move(rowCenter(c->id()), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    send(move);
    EXPECT_EQ(list().dropTargetId(), c->id());
    ASSERT_TRUE(waitFor([&] { return list().dropLineOpacity() >= 1.0; }));
    EXPECT_TRUE(lineShown(c->id()));
    EXPECT_FALSE(lineShown(b->id()));

    // Leaving the list fades the line out.
    QDragLeaveEvent leave;
    send(leave);
    EXPECT_FALSE(list().dropTargetId());
    EXPECT_TRUE(waitFor([&] { return list().dropLineOpacity() <= 0.0; }));
    EXPECT_FALSE(lineShown(c->id()));
}

TEST_F(DragAndDropTest, ADragStartsFromThePressedRowNotTheSelectedOne) {
    auto a = entry("A");
    auto b = entry("B");
    makeView();
    state->setSelectedProcessId(a->id());
    QString started;
    QObject::connect(&list(), &sidebar::SidebarListView::dragStarting, [&](const QString& id) {
        started = id;
        // End the drag's own loop as soon as it runs.
        QTimer::singleShot(0, [] { QDrag::cancel(); });
    });
    const QPoint from = rowCenter(b->id());
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
    const QPointF to(from + QPoint(0, 30));
    QMouseEvent move(QEvent::MouseMove, to, viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport(), &move);
    EXPECT_EQ(started, dragId(b));
}

} // namespace
} // namespace runyard::test
