#include "Runyard/settings/SettingsWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPixmapCache>
#include <QShortcut>
#include <QVBoxLayout>

#include "Runyard/engine/settings/SettingsStore.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/integrations/CLIInstallManager.h"
#include "Runyard/integrations/SkillInstallManager.h"
#include "Runyard/settings/DropDownKeys.h"
#include "Runyard/settings/GeneralSettingsView.h"
#include "Runyard/settings/SettingsView.h"

namespace runyard {

SettingsWindow::SettingsWindow(AppState& state, QWidget* parent)
    : SettingsWindow(state, CLIInstallManager::shared(), SkillInstallManager::shared(), parent) {}

SettingsWindow::SettingsWindow(AppState& state, CLIInstallManager& cli, SkillInstallManager& skill, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state) {
    setObjectName(QStringLiteral("settingsWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    view_ = new SettingsView(state, cli, skill, this);
    layout->addWidget(view_);
    connect(view_, &SettingsView::selectedTabChanged, this, [this] { updateTitle(); });
    updateTitle();

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Period)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    keepEscapeInOpenDropDowns(this);
    // Typed values are written shortly after typing stops; quitting must not lose the last ones.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { view_->generalView()->flushPendingWrites(); });
}

void SettingsWindow::updateTitle() {
    setWindowTitle(QStringLiteral("Settings > ") + title(view_->selectedTab()));
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    view_->generalView()->flushPendingWrites();
    state_.settingsStore().flush();
    QWidget::closeEvent(event);
    // The style keys its cached pixmaps (combo boxes, scroll bars, ...) by each widget's own palette, so
    // what this window put in the process-wide pixmap cache can never be found again once it is gone;
    // left there, every opening adds its share until the cache's 10 MB limit. Everything in the cache
    // is redrawn on demand, so emptying it costs the other windows only their next paint's pixmaps.
    // It is emptied through its limit rather than clear(), which would also stop the cache's periodic
    // clean-up (the one that forgets the names of pixmaps it no longer holds).
    if (event->isAccepted()) {
        const int limit = QPixmapCache::cacheLimit();
        QPixmapCache::setCacheLimit(0);
        QPixmapCache::setCacheLimit(limit);
    }
}

} // namespace runyard
