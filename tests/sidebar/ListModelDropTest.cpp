// The list model's drag and drop rules, without a view: what a row's drag carries, which drops it
// takes, and what a taken drop stores.
#include <QMimeData>

#include "tests/sidebar/SidebarTestSupport.h"

namespace runyard::test {
namespace {

class ListModelDropTest : public SidebarTest {
  protected:
    static QString dragId(bool isProcess, const Uuid& id) {
        return QString::fromStdString(sidebarDragID(isProcess, id));
    }
    // Reads the model's own rows, so a test can compare them with the stored order. Separators get
    // a leading #, and a row that is neither process nor separator, the divider before the ad-hoc
    // rows, becomes two dashes.
    std::vector<std::string> rowNames(const sidebar::SidebarListModel& model) {
        std::vector<std::string> names;
        for (const auto& row : model.rows())
            names.push_back(row.isProcess() ? row.entry->displayName()
                                            : row.isSeparator() ? "#" + row.separator.label : "--");
        return names;
    }
};

TEST_F(ListModelDropTest, ARowCarriesItsIdentifierAndADropMovesItAboveTheTarget) {
    auto a = entry("A");
    auto b = entry("B");
    auto tools = separator("Tools");
    auto h = adHoc("npm run dev");
    sidebar::SidebarListModel model(*state);
    ASSERT_EQ(rowNames(model), (std::vector<std::string>{"A", "B", "#Tools", "--", "npm run dev"}));

    EXPECT_EQ(model.mimeTypes(), QStringList{"text/plain"});
    // The caller owns the object mimeData returns, so it is held in a unique_ptr.
    std::unique_ptr<QMimeData> carried(model.mimeData({model.index(model.rowOf(b->id()))}));
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->text(), dragId(true, b->id()));
    carried.reset(model.mimeData({model.index(model.rowOf(tools))}));
    EXPECT_EQ(carried->text(), dragId(false, tools));
    EXPECT_EQ(model.mimeData({}), nullptr);

    const QModelIndex onA = model.index(model.rowOf(a->id()));
    auto moved = textPayload(dragId(false, tools));
    // Row and column -1 with a valid parent is how Qt reports a drop directly on an item, so the
    // target is the parent index.
    EXPECT_TRUE(model.canDropMimeData(moved.get(), Qt::MoveAction, -1, -1, onA));
    EXPECT_TRUE(model.dropMimeData(moved.get(), Qt::MoveAction, -1, -1, onA));
    EXPECT_EQ(rowNames(model), (std::vector<std::string>{"#Tools", "A", "B", "--", "npm run dev"}));
    // The model's rows have followed the change, while the stored order leaves out the divider and
    // the ad-hoc row.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"#Tools", "A", "B"}));
    (void)h;
}

TEST_F(ListModelDropTest, DropsThatNameNoOtherShownRowOrLandNowhereAreRefused) {
    auto a = entry("A");
    auto b = entry("B");
    auto h = adHoc("npm run dev");
    sidebar::SidebarListModel model(*state);
    const auto before = storedNames();
    const QModelIndex onA = model.index(model.rowOf(a->id()));
    // The divider sits just above the first ad-hoc row: with A and B at 0 and 1, the ad-hoc row is
    // 3 and the divider 2.
    const QModelIndex onDivider = model.index(model.rowOf(h->id()) - 1);
    // The action defaults to a move. The link case has a payload and target that are otherwise
    // acceptable, so only its action can cause the refusal.
    struct Case {
        const char* name;
        QString text;
        QModelIndex parent;
        Qt::DropAction action = Qt::MoveAction;
    } cases[] = {
        {"empty text", "", onA},
        {"foreign text", "hello", onA},
        {"a huge text", "process:" + QString(200000, 'x'), onA},
        {"a row onto itself", dragId(true, a->id()), onA},
        {"a deleted row", dragId(true, Uuid::random()), onA},
        {"onto the divider", dragId(true, b->id()), onDivider},
        {"onto no row", dragId(true, b->id()), QModelIndex()},
        {"a link", dragId(true, b->id()), onA, Qt::LinkAction},
    };
    for (const auto& c : cases) {
        auto data = textPayload(c.text);
        EXPECT_FALSE(model.canDropMimeData(data.get(), c.action, -1, -1, c.parent)) << c.name;
        // Called even though canDropMimeData has refused, because the drop must make the same
        // checks itself and not rely on being asked first.
        EXPECT_FALSE(model.dropMimeData(data.get(), c.action, -1, -1, c.parent)) << c.name;
        EXPECT_EQ(storedNames(), before) << c.name;
    }
    EXPECT_FALSE(model.dropMimeData(nullptr, Qt::MoveAction, -1, -1, onA));
}

} // namespace
} // namespace runyard::test
