#include "Runyard/palette/PaletteRowMenus.h"

namespace runyard::palette {

QString actionTitle(bool liveEntryIsActive) {
    return liveEntryIsActive ? QStringLiteral("Select") : QStringLiteral("Run");
}

std::vector<PaletteMenuEntry> savedCommandMenu(bool liveEntryIsActive) {
    using A = PaletteMenuEntry::Action;
    return {{actionTitle(liveEntryIsActive), A::run, false},
            {QStringLiteral("Edit..."), A::edit, false},
            {QStringLiteral("Duplicate"), A::duplicate, false},
            {QString(), A::separator, false},
            {QStringLiteral("Delete"), A::remove, true}};
}

std::vector<PaletteMenuEntry> historyEntryMenu() {
    using A = PaletteMenuEntry::Action;
    return {{QStringLiteral("Run"), A::run, false},
            {QStringLiteral("Save as Command..."), A::saveAsCommand, false},
            {QString(), A::separator, false},
            {QStringLiteral("Delete from History"), A::remove, true}};
}

} // namespace runyard::palette
