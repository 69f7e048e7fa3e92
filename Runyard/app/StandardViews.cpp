// The views the app runs with.
#include "Runyard/app/ViewFactories.h"
#include "Runyard/detail/ProcessDetailView.h"
#include "Runyard/editor/CommandEditorView.h"
#include "Runyard/palette/CommandPaletteView.h"
#include "Runyard/settings/SettingsWindow.h"
#include "Runyard/sidebar/SidebarView.h"

namespace runyard {

// Fills each slot with a lambda that captures nothing, builds its view with new and hands back the
// raw pointer. The app state and the parent or host come in with each call, so the returned table
// holds no state of its own.
ViewFactories standardViews() {
    ViewFactories views;
    views.sidebar = [](AppState& s, QWidget* parent) -> QWidget* { return new SidebarView(s, parent); };
    views.detail = [](AppState& s, QWidget* parent) -> QWidget* { return new ProcessDetailView(s, parent); };
    views.palette = [](AppState& s, QWidget* host) -> QWidget* { return new CommandPaletteView(s, host); };
    views.editor = [](AppState& s, std::optional<CommandConfig> command, QWidget* parent) -> QDialog* {
        // Moved on from the by-value parameter; an empty optional goes through as empty.
        return new CommandEditorView(s, std::move(command), parent);
    };
    views.settings = [](AppState& s, QWidget* parent) -> QWidget* { return new SettingsWindow(s, parent); };
    return views;
}

} // namespace runyard
