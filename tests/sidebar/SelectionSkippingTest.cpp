// Keeping the selection off separators: which row takes the selection, searched in on-screen order.
#include <gtest/gtest.h>

#include "Runyard/sidebar/SelectionSkipping.h"

namespace runyard::test {
namespace {

using platform::Uuid;
using sidebar::SelectableRow;
using sidebar::skipSeparatorSelection;

// Rows from a pattern such as "P S P": P a process, S a separator; ids are kept by position.
struct Rows {
    explicit Rows(const std::string& pattern) {
        for (char c : pattern) {
            if (c == ' ') continue;
            rows.push_back({Uuid::random(), c == 'S'});
        }
    }
    Uuid at(size_t i) const { return rows[i].id; }
    std::vector<SelectableRow> rows;
};

TEST(SelectionSkippingTest, ASelectedSeparatorHandsTheSelectionToTheNearestProcessFromWhereItCame) {
    struct Case {
        const char* name;
        const char* pattern;
        int oldIndex; // -1: no old selection; -2: an old id that names no row
        int newIndex;
        int expected; // -1: the selection stays
    } cases[] = {
        {"down onto a separator selects the process below", "P S P", 0, 1, 2},
        {"up onto a separator selects the process above", "P S P", 2, 1, 0},
        {"a separator at the top reached from below goes down", "S P P", 1, 0, 1},
        {"a separator at the bottom reached from above goes up", "P P S", 1, 2, 1},
        {"no earlier selection searches downward first", "P S P", -1, 1, 2},
        {"an old id of no row searches downward first", "P S P", -2, 1, 2},
        {"two separators in a row are passed over", "P S S P", 0, 1, 3},
        {"coming from the same separator counts as from below", "P S P", 1, 1, 0},
        {"separators alone keep the selection", "S S", 0, 1, -1},
        {"a process stays selected", "P S P", 1, 2, -1},
    };
    for (const auto& c : cases) {
        Rows rows(c.pattern);
        std::optional<Uuid> oldValue;
        if (c.oldIndex >= 0) oldValue = rows.at(size_t(c.oldIndex));
        if (c.oldIndex == -2) oldValue = Uuid::random();
        const auto result = skipSeparatorSelection(rows.rows, oldValue, rows.at(size_t(c.newIndex)));
        if (c.expected < 0)
            EXPECT_FALSE(result.has_value()) << c.name;
        else
            EXPECT_EQ(result, rows.at(size_t(c.expected))) << c.name;
    }
}

TEST(SelectionSkippingTest, NothingOrAnUnknownIdIsLeftAlone) {
    Rows rows("P S P");
    EXPECT_FALSE(skipSeparatorSelection(rows.rows, rows.at(0), std::nullopt));
    EXPECT_FALSE(skipSeparatorSelection(rows.rows, rows.at(0), Uuid::random()));
    EXPECT_FALSE(skipSeparatorSelection({}, std::nullopt, Uuid::random()));
}

} // namespace
} // namespace runyard::test
