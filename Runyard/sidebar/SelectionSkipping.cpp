/*
 * A selection that lands on a separator is moved to a process row by comparing the old and new
 * positions and scanning the rows one way, then the other.
 */
#include "Runyard/sidebar/SelectionSkipping.h"

namespace runyard::sidebar {

namespace {

std::optional<size_t> indexOf(const std::vector<SelectableRow>& rows, const platform::Uuid& id) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) return i;
    return std::nullopt;
}

} // namespace

std::optional<platform::Uuid> skipSeparatorSelection(const std::vector<SelectableRow>& rows,
                                                     const std::optional<platform::Uuid>& oldValue,
                                                     const std::optional<platform::Uuid>& newValue) {
    if (!newValue) return std::nullopt;
    const auto here = indexOf(rows, *newValue);
    if (!here || !rows[*here].isSeparator) return std::nullopt;

    const auto previous = oldValue ? indexOf(rows, *oldValue) : std::nullopt;
    // With rows process, separator, process, moving from index 2 to 1 searches up and gives row 0;
    // moving from 0 to 1 searches down and gives row 2.
    const bool fromBelow = previous && *previous >= *here;

    auto searchUp = [&]() -> std::optional<platform::Uuid> {
        // The index is tested before it is decremented, so the unsigned value cannot wrap inside
        // the loop, and a separator at index 0 finds nothing.
        for (size_t i = *here; i-- > 0;)
            if (!rows[i].isSeparator) return rows[i].id;
        return std::nullopt;
    };
    auto searchDown = [&]() -> std::optional<platform::Uuid> {
        for (size_t i = *here + 1; i < rows.size(); ++i)
            if (!rows[i].isSeparator) return rows[i].id;
        return std::nullopt;
    };
    if (fromBelow) {
        if (auto found = searchUp()) return found;
        return searchDown();
    }
    if (auto found = searchDown()) return found;
    return searchUp();
}

} // namespace runyard::sidebar
