#pragma once
// The entries of the output view's context menu, as data: the view builds its QMenu from them and
// tests read them.
#include <QString>
#include <vector>

namespace runyard {

struct OutputMenuEntry {
    enum class Action { copy, copyAll, clear, separator };
    Action action = Action::separator;
    QString title;
    QString shortcut; // shown only; the keys are handled by the view and the pane
    bool enabled = true;
    bool operator==(const OutputMenuEntry&) const = default;
};

inline std::vector<OutputMenuEntry> outputMenuEntries(bool hasSelection) {
    return {
        {OutputMenuEntry::Action::copy, QStringLiteral("Copy"), QStringLiteral("Ctrl+C"), hasSelection},
        {OutputMenuEntry::Action::copyAll, QStringLiteral("Copy All Output"), QStringLiteral("Ctrl+Shift+C"), true},
        {OutputMenuEntry::Action::separator, {}, {}, true},
        {OutputMenuEntry::Action::clear, QStringLiteral("Clear"), {}, true},
    };
}

} // namespace runyard
