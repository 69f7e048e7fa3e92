#pragma once
// How the main window and the shell make the views they host: each view area provides its own widget,
// and the shell's tests and benchmarks can give it plain stand-ins instead.
#include <QWidget>
#include <functional>
#include <optional>

#include "shared/catalogue/CommandConfig.h"

class QDialog;

namespace runyard {

class AppState;

struct ViewFactories {
    // The left-hand column of the main window.
    std::function<QWidget*(AppState& state, QWidget* parent)> sidebar;
    // The right-hand column: follows the selection itself (detail or empty state).
    std::function<QWidget*(AppState& state, QWidget* parent)> detail;
    // An overlay child of `host`, covering it; it closes itself (palette flag false, deleteLater()).
    std::function<QWidget*(AppState& state, QWidget* host)> palette;
    // The window-modal editor for `command` (none: a new command), opened with open(); it sets the
    // editor flag false when dismissed and deletes itself on close.
    std::function<QDialog*(AppState& state, std::optional<CommandConfig> command, QWidget* parent)> editor;
    // The top-level, non-modal settings window (deletes itself on close).
    std::function<QWidget*(AppState& state, QWidget* parent)> settings;
};

// The views the app runs with.
ViewFactories standardViews();

} // namespace runyard
