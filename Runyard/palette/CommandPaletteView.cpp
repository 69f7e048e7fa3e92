/*
 * Shows an overlay over its host in which the user searches, runs, edits and deletes commands.
 * Typed text goes to the list model, which feeds the visible rows, while keyboard actions
 * recompute their results from the application state and the same text. Keys, clicks and menu
 * entries end in the same few run, edit and delete helpers, and those that finish the job go
 * through one closing routine. The selection is a position held by the model, with -1 for none,
 * and a closing flag keeps late events from acting on a palette that is already going away.
 */
#include "Runyard/palette/CommandPaletteView.h"

#include <QEasingCurve>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Runyard/design/Colors.h"
#include "Runyard/design/menus/MenuBuilder.h"
#include "Runyard/design/widgets/RoutedLineEdit.h"
#include "Runyard/design/widgets/RoundedPanel.h"
#include "Runyard/design/widgets/SeparatorLine.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"
#include "Runyard/palette/PaletteFooterButton.h"
#include "Runyard/palette/PaletteKeys.h"
#include "Runyard/palette/PaletteRowDelegate.h"
#include "Runyard/palette/PaletteRowMenus.h"
#include "Runyard/palette/PaletteSearchBar.h"

namespace runyard::palette {

using design::Color;

namespace {

// Matches the radius of the footer button, whose painted bottom corners have to follow the card's.
constexpr qreal cornerRadius = 12;
constexpr int shadowRadius = 20;
constexpr int shadowOffset = 10;

// The results list: never takes the focus, never selects; the palette draws its own highlight.
class ResultsList : public QListView {
  public:
    explicit ResultsList(QWidget* parent) : QListView(parent) {
        // Keeping the focus out of the list lets typing continue in the search field after a click
        // on a row.
        setFocusPolicy(Qt::NoFocus);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setUniformItemSizes(false);
        setMouseTracking(true);
        // Makes a right click arrive as customContextMenuRequested, which the palette's
        // constructor connects to its row menu.
        setContextMenuPolicy(Qt::CustomContextMenu);
        // The viewport, the list itself and the Base colour must all stay unpainted, or the list
        // would cover the card's background.
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
    }
};

// A blurred rounded rectangle in black at opacity 0.3, `shadowRadius` larger than `size` on each side.
QPixmap makeShadow(const QSize& size) {
    // The margin on every side leaves room for the blur: a card of 550 by 400 gives a pixmap of
    // 590 by 440.
    QPixmap pixmap(size + QSize(2 * shadowRadius, 2 * shadowRadius));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Stacked rounded rectangles of growing size and falling opacity approximate a Gaussian blur.
    const int steps = shadowRadius;
    // Runs from the outermost rectangle inwards, so the layers add up towards the card. With 20
    // steps, i = 20 gives t = 1 and alpha 0, i = 10 gives 0.0225 (5 of 255), and i = 1 gives about
    // 0.081 (20 of 255).
    for (int i = steps; i >= 1; --i) {
        const qreal t = qreal(i) / steps;
        const qreal alpha = 0.3 * (1 - t) * (1 - t) * 2.0 / steps * 3;
        QPainterPath path;
        path.addRoundedRect(QRectF(shadowRadius - i, shadowRadius - i, size.width() + 2 * i, size.height() + 2 * i),
                            cornerRadius + i, cornerRadius + i);
        painter.fillPath(path, QColor(0, 0, 0, int(qBound(0.0, alpha, 1.0) * 255)));
    }
    QPainterPath core;
    core.addRoundedRect(QRectF(shadowRadius, shadowRadius, size.width(), size.height()), cornerRadius, cornerRadius);
    painter.fillPath(core, QColor(0, 0, 0, int(0.3 * 255)));
    return pixmap;
}

} // namespace

// Builds the card from top to bottom, connects it, and only then sizes and shows it. The palette
// is a child of the host and covers it completely, which is what lets it dim the host and catch
// clicks beside the card.
CommandPaletteView::CommandPaletteView(AppState& state, QWidget* host)
    : QWidget(host), state_(state), host_(host), model_(new PaletteListModel(state, this)) {
    setObjectName(QStringLiteral("commandPalette"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    // The card: the window background inside a rounded rectangle.
    card_ = new design::RoundedPanel(cornerRadius, Color::windowBackground(), std::nullopt, this);
    card_->setObjectName(QStringLiteral("paletteCard"));
    card_->setFixedWidth(cardWidth);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    searchBar_ = new PaletteSearchBar(card_);
    layout->addWidget(searchBar_);
    layout->addWidget(new design::SeparatorLine(card_));
    list_ = new ResultsList(card_);
    list_->setObjectName(QStringLiteral("paletteResults"));
    list_->setModel(model_);
    list_->setItemDelegate(new PaletteRowDelegate(*model_, list_));
    layout->addWidget(list_);
    layout->addWidget(new design::SeparatorLine(card_));
    footer_ = new PaletteFooterButton(card_);
    layout->addWidget(footer_);

    scrollTimer_ = new QTimer(this);
    // A tick of 8 ms gives about a dozen steps in the 100 ms scroll. The position comes from
    // elapsed time, so late ticks cost smoothness but not accuracy.
    scrollTimer_->setInterval(8);
    connect(scrollTimer_, &QTimer::timeout, this, &CommandPaletteView::animateScroll);

    design::RoutedLineEdit* field = searchBar_->field();
    setFocusProxy(field); // focusing the palette focuses its search field
    field->setKeyRouter([this](int key, Qt::KeyboardModifiers modifiers) { return routeKey(key, modifiers); });
    connect(field, &QLineEdit::textChanged, this, &CommandPaletteView::searchTextEdited);
    connect(searchBar_, &PaletteSearchBar::closeRequested, this, &CommandPaletteView::closePalette);
    connect(footer_, &QAbstractButton::clicked, this, &CommandPaletteView::createNewCommand);
    connect(list_, &QListView::clicked, this, &CommandPaletteView::rowClicked);
    // The position is in viewport coordinates, hence the mapping through the viewport. popup()
    // returns at once, so the menu deletes itself when it closes.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex index = list_->indexAt(position);
        if (!index.isValid()) return;
        QMenu* menu = contextMenuForRow(index.row());
        if (!menu) return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_->viewport()->mapToGlobal(position));
    });
    // A scroll area receives its mouse events on the viewport, so a filter on the list itself
    // would miss the moves that set the cursor.
    list_->viewport()->installEventFilter(this);
    // New results change the content height, so the card is laid out again. The focus is taken
    // back on the next pass of the event loop, after the current change has been dealt with.
    connect(model_, &PaletteListModel::resultsChanged, this, [this] {
        layoutCard();
        if (isSearchFocused_ && !closing_ && !searchField()->hasFocus())
            QTimer::singleShot(0, this, [this] { focusSearchField(); });
    });
    // Covers a flag cleared from elsewhere. When closePalette() clears it, closing_ is already
    // true and this does nothing, so the removal is not scheduled twice.
    connect(&state_, &AppState::isCommandPaletteVisibleChanged, this, [this] {
        if (!state_.isCommandPaletteVisible() && !closing_) {
            closing_ = true;
            hide();
            deleteLater();
        }
    });

    // The palette is not in a layout of the host; the event filter is what keeps it at the host's
    // size.
    if (host) {
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    layoutCard();
    setSelectedIndex(-1);
    show();
    raise();
    // Focus now, and again once the window has settled (the field 0.05 s after it appears, the
    // palette's own request 0.1 s after it is shown).
    QTimer::singleShot(50, field, [this] { focusSearchField(); });
    // From this point the handler of resultsChanged may pull the focus back to the field. Using
    // the palette as context drops the call if it is destroyed within the 100 ms.
    QTimer::singleShot(100, this, [this] {
        isSearchFocused_ = true;
        focusSearchField();
    });
}

// host_ is a QPointer and reads null if the host was destroyed first.
CommandPaletteView::~CommandPaletteView() {
    if (host_) host_->removeEventFilter(this);
}

QString CommandPaletteView::searchText() const { return searchBar_->field()->text(); }

design::RoutedLineEdit* CommandPaletteView::searchField() const { return searchBar_->field(); }

void CommandPaletteView::setClock(Clock clock) { model_->setClock(std::move(clock)); }

// Computed anew on each call, so an action sees the state as it is now, not as the list last drew
// it. Callers that need several answers about one row keep the result in a local, so all of them
// come from the same lists.
PaletteResults CommandPaletteView::currentResults() const { return computePaletteResults(state_, searchText()); }

// Does nothing while closing, since delayed calls may still arrive between hide() and the actual
// deletion.
void CommandPaletteView::focusSearchField() {
    if (closing_) return;
    if (!searchField()->hasFocus()) searchField()->setFocus(Qt::OtherFocusReason);
}

void CommandPaletteView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    focusSearchField();
}

// A resize of the host reaches the card by this path: the event filter sets the palette's
// geometry, and that brings the event here.
void CommandPaletteView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCard();
}

// Returns true for a key the palette has used up and false for one that stays with the search
// field.
bool CommandPaletteView::routeKey(int key, Qt::KeyboardModifiers modifiers) {
    switch (paletteKeyAction(key, modifiers)) {
    case PaletteKeyAction::arrowUp: moveSelectionUp(); return true;
    case PaletteKeyAction::arrowDown: moveSelectionDown(); return true;
    case PaletteKeyAction::execute: executeSelected(); return true;
    case PaletteKeyAction::escape: closePalette(); return true;
    case PaletteKeyAction::edit: editSelected(); return true;
    case PaletteKeyAction::deleteRow:
        if (selectedIndex() >= 0) {
            deleteSelected();
        } else {
            // With no row highlighted, the key keeps its editing meaning: delete the previous word.
            design::RoutedLineEdit* field = searchField();
            // An existing selection is deleted as it is; otherwise the cursor first selects back
            // to the start of the word, and del() removes that.
            if (!field->hasSelectedText()) field->cursorWordBackward(true);
            field->del();
        }
        return true;
    case PaletteKeyAction::none: break;
    }
    return false;
}

// The model gets the text first. The old position refers to the previous results, so the highlight
// is cleared instead of landing on an unrelated row, and the list returns to the top.
void CommandPaletteView::searchTextEdited(const QString& text) {
    model_->setSearchText(text);
    setSelectedIndex(-1);
    list_->verticalScrollBar()->setValue(0);
}

// Every selection change in this class passes through here, so the list scrolls along with the
// highlight. Setting the same position again has no effect and does not restart the scroll.
void CommandPaletteView::setSelectedIndex(int index) {
    if (index == model_->selectedIndex()) return;
    model_->setSelectedIndex(index);
    scrollToSelection();
}

// May be called repeatedly; only the first call acts. closing_ must be set before the state's flag
// is cleared, because that change signals back into this object. deleteLater() keeps the palette
// alive until control is back in the event loop, so callers can still finish their own work after
// this returns.
void CommandPaletteView::closePalette() {
    if (closing_) return;
    closing_ = true;
    scrollTimer_->stop();
    state_.setCommandPaletteVisible(false);
    state_.setSearchQuery(QString());
    hide();
    deleteLater();
}

void CommandPaletteView::moveSelectionUp() { setSelectedIndex(selectionAfterUp(selectedIndex())); }

// Moving down needs the current number of selectable items as its bound; moving up needs only the
// position.
void CommandPaletteView::moveSelectionDown() {
    setSelectedIndex(selectionAfterDown(selectedIndex(), currentResults().totalItemCount()));
}

// Blank input leaves the palette open. The command is copied out before closing clears the query,
// and it runs with "~" as its working directory.
void CommandPaletteView::runTypedCommand() {
    const QString command = currentResults().trimmedQuery;
    if (command.isEmpty()) return;
    state_.processManager().runAdHoc(command.toStdString(), "~");
    closePalette();
}

void CommandPaletteView::runSaved(const CommandConfig& command) {
    state_.processManager().start(command);
    closePalette();
}

// The command is set before the editor is made visible, so whatever reacts to that change already
// finds the command to edit.
void CommandPaletteView::editSaved(const CommandConfig& command) {
    state_.setCommandBeingEdited(command);
    state_.setCommandEditorVisible(true);
    closePalette();
}

void CommandPaletteView::runHistory(const AdHocHistoryEntry& entry) {
    state_.processManager().runAdHoc(entry.command, entry.workingDirectory);
    closePalette();
}

// The editor is opened from the copy and the history entry is deleted last. state_ can still be
// used after closePalette() because the palette's deletion is deferred.
void CommandPaletteView::saveHistoryEntryAsCommand(const AdHocHistoryEntry& entry) {
    const AdHocHistoryEntry copy = entry; // the entry may live in the list the deletion changes
    state_.showEditorForAdHocCommand(commandFromHistoryEntry(copy), std::nullopt);
    closePalette();
    state_.deleteAdHocHistoryEntry(copy);
}

void CommandPaletteView::createNewCommand() {
    state_.showEditorForNewCommand();
    closePalette();
}

// Without a highlight, the typed text is run, provided the results offer a row for it. With one,
// the position is resolved against fresh results and the kind of the row picks the action.
void CommandPaletteView::executeSelected() {
    const PaletteResults results = currentResults();
    if (selectedIndex() < 0) {
        if (results.hasRunCommandRow()) runTypedCommand();
        return;
    }
    const PaletteRowRef row = results.resolve(selectedIndex());
    switch (row.kind) {
    case PaletteRowRef::Kind::runCommand: runTypedCommand(); break;
    // The row's kind says which list it belongs to, and the pointer is dereferenced on that basis.
    case PaletteRowRef::Kind::savedCommand: runSaved(*results.command(row)); break;
    case PaletteRowRef::Kind::historyEntry: runHistory(*results.historyEntry(row)); break;
    case PaletteRowRef::Kind::none: break;
    }
}

// A row that yields no saved command, such as a history entry, is left alone and the palette stays
// open.
void CommandPaletteView::editSelected() {
    if (selectedIndex() < 0) return;
    const PaletteResults results = currentResults();
    if (const CommandConfig* command = results.command(results.resolve(selectedIndex()))) editSaved(*command);
}

// Removes a saved command or a history entry and keeps the palette open for further deletions. The
// row that runs the typed text has nothing to delete, so the selection stays where it is.
void CommandPaletteView::deleteSelected() {
    if (selectedIndex() < 0) return;
    const PaletteResults results = currentResults();
    const PaletteRowRef row = results.resolve(selectedIndex());
    if (const CommandConfig* command = results.command(row)) {
        state_.deleteCommand(*command);
    } else if (const AdHocHistoryEntry* entry = results.historyEntry(row)) {
        state_.deleteAdHocHistoryEntry(*entry);
    } else {
        return;
    }
    // The results are computed again here because the count has to be the one after the deletion.
    setSelectedIndex(selectionAfterKeyDelete(selectedIndex(), currentResults().totalItemCount()));
}

// Takes a model row, which also counts headers, unlike the positions used for the keyboard
// selection. item.index is the place within the commands or the history, depending on the kind.
void CommandPaletteView::rowClicked(const QModelIndex& index) {
    if (!index.isValid() || closing_) return;
    const PaletteItem item = model_->item(index.row());
    const PaletteResults& shown = model_->results();
    switch (item.kind) {
    case PaletteItem::Kind::runCommand: runTypedCommand(); break;
    // The copy lasts until runSaved() returns. A reference into the model's results could go stale
    // if starting the command or closing the palette changes them.
    case PaletteItem::Kind::savedCommand: runSaved(CommandConfig(shown.commands[size_t(item.index)])); break;
    case PaletteItem::Kind::historyEntry: runHistory(AdHocHistoryEntry(shown.history[size_t(item.index)])); break;
    default: break;
    }
}

// Rows outside the model and rows without actions give null, which callers must check.
QMenu* CommandPaletteView::contextMenuForRow(int modelRow) {
    if (modelRow < 0 || modelRow >= model_->rowCount()) return nullptr;
    const PaletteItem item = model_->item(modelRow);
    const PaletteResults& shown = model_->results();
    std::vector<design::MenuEntry> entries;
    std::function<void(PaletteMenuAction)> act;
    using A = PaletteMenuAction;
    if (item.kind == PaletteItem::Kind::savedCommand) {
        const CommandConfig command = shown.commands[size_t(item.index)];
        const RunningProcessPtr live = model_->liveEntry(command);
        // live is null when the command has no running entry, so it is tested before its status is
        // read.
        entries = savedCommandMenu(live && live->status().isActive());
        // The command is captured by value because the menu stays open after this function
        // returns, and the lists may change before an entry is chosen. Running and editing close
        // the palette; duplicating and removing leave it open.
        act = [this, command](A action) {
            switch (action) {
            case A::run: runSaved(command); break;
            case A::edit: editSaved(command); break;
            case A::duplicate: state_.duplicateCommand(command); break;
            case A::remove: state_.deleteCommand(command); break;
            default: break;
            }
        };
    } else if (item.kind == PaletteItem::Kind::historyEntry) {
        const AdHocHistoryEntry entry = shown.history[size_t(item.index)];
        entries = historyEntryMenu();
        // Captured by value for the same reason as a saved command.
        act = [this, entry](A action) {
            switch (action) {
            case A::run: runHistory(entry); break;
            case A::saveAsCommand: saveHistoryEntryAsCommand(entry); break;
            case A::remove: state_.deleteAdHocHistoryEntry(entry); break;
            default: break;
            }
        };
    } else {
        return nullptr;
    }
    // Owned by the caller; its entries do nothing once the palette is gone.
    return design::buildMenu(entries, nullptr, [palette = QPointer(this), act](const design::MenuEntry& chosen) {
        if (palette) act(static_cast<A>(chosen.action));
    });
}

void CommandPaletteView::layoutCard() {
    // The card keeps a margin inside a small window: it narrows, moves up from its usual place and
    // gives its list less height (the list scrolls), so the search field and the footer stay in reach.
    const int width = std::clamp(this->width() - 2 * cardMargin, 0, cardWidth);
    card_->setFixedWidth(width);
    // The list gets its wanted height first, so that the layout can be measured with a known list
    // height in it.
    const int wanted = std::min(model_->contentHeight(), maximumResultsHeight);
    list_->setFixedHeight(wanted);
    card_->layout()->activate();
    // What remains after taking off the list is the fixed part: search bar, separators and footer.
    // The layout must be activated before this, or the size hint could still reflect the former
    // list height.
    const int chrome = card_->layout()->sizeHint().height() - wanted;
    // With a fixed part of 100 and a window 600 high, the room is 600 - 32 - 100 = 468 and a list
    // of 400 fits; at 400 high it is 268 and the list is cut to that. It stops at zero in very
    // small windows.
    const int room = std::max(0, height() - 2 * cardMargin - chrome);
    const int listHeight = std::min(wanted, room);
    if (listHeight != wanted) {
        list_->setFixedHeight(listHeight);
        card_->layout()->activate();
    }
    const int cardHeight = chrome + listHeight;
    // The card sits at 80 while it fits and moves up otherwise, but not above 16. A card 500 high
    // in a window of 540 gives 540 - 16 - 500 = 24.
    const int top = std::max(std::min(cardTop, height() - cardMargin - cardHeight), std::min(cardMargin, cardTop));
    card_->setGeometry((this->width() - width) / 2, top, width, cardHeight);
    update();
}

// Translates the selected position into a model row first, since headers take up rows but no
// positions. Without such a row nothing scrolls.
void CommandPaletteView::scrollToSelection() {
    const int row = model_->rowOfPosition(selectedIndex());
    if (row < 0) return;
    const QRect rect = list_->visualRect(model_->index(row));
    if (!rect.isValid()) return;
    QScrollBar* bar = list_->verticalScrollBar();
    // visualRect() is relative to the viewport, so the current scroll value is added to get a
    // place in the content. With the bar at 100, a row centred at 350 and a viewport 400 high, the
    // target is 100 + 350 - 200 = 250, which centres the row unless an end of the list is nearer.
    const int target = std::clamp(bar->value() + rect.center().y() - list_->viewport()->height() / 2, bar->minimum(),
                                  bar->maximum());
    // Stopping matters here: an earlier animation could still be running and would carry the list
    // away from this row.
    if (target == bar->value()) {
        scrollTimer_->stop();
        return;
    }
    // Starting from the present value lets a new selection redirect a scroll in progress without a
    // jump.
    scrollFrom_ = bar->value();
    scrollTo_ = target;
    scrollClock_.start();
    scrollTimer_->start();
}

// Works from elapsed time, not from a count of ticks. Halfway, at 50 ms, the ease-out curve is at
// 0.875, so a scroll of 200 has covered 175. From 100 ms on t stays at 1, which lands exactly on
// the target and stops the timer.
void CommandPaletteView::animateScroll() {
    constexpr qreal duration = 100; // ms
    const qreal t = std::min(1.0, qreal(scrollClock_.elapsed()) / duration);
    static const QEasingCurve easing(QEasingCurve::OutCubic);
    list_->verticalScrollBar()->setValue(scrollFrom_ + qRound((scrollTo_ - scrollFrom_) * easing.valueForProgress(t)));
    if (t >= 1.0) scrollTimer_->stop();
}

// Rows for the typed command and for history show the hand; elsewhere the viewport falls back to
// its inherited cursor.
void CommandPaletteView::updateHoverCursor(const QPoint& viewportPosition) {
    const QModelIndex index = list_->indexAt(viewportPosition);
    bool hand = false;
    if (index.isValid()) {
        const auto kind = model_->item(index.row()).kind;
        hand = kind == PaletteItem::Kind::runCommand || kind == PaletteItem::Kind::historyEntry;
    }
    if (hand)
        list_->viewport()->setCursor(Qt::PointingHandCursor);
    else
        list_->viewport()->unsetCursor();
}

// Only observes: each event is passed on to the base class, so the host and the list still handle
// it themselves.
bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        setGeometry(host_->rect());
    } else if (watched == list_->viewport()) {
        // The cursor is set on the viewport as a whole, so it has to be worked out again as the
        // pointer moves between rows and cleared when it leaves.
        if (event->type() == QEvent::MouseMove)
            updateHoverCursor(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::Leave)
            list_->viewport()->unsetCursor();
    }
    return QWidget::eventFilter(watched, event);
}

void CommandPaletteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.4 * 255)));
    const QRect cardRect = card_->geometry();
    // The shadow is costly to draw, so it is kept until the card's size changes. The default size
    // is invalid and differs from a real one, which makes the first paint build it.
    if (shadowSize_ != cardRect.size()) {
        shadow_ = makeShadow(cardRect.size());
        shadowSize_ = cardRect.size();
    }
    // The pixmap's own margin is taken off and the vertical offset added, so it is drawn 20 to the
    // left of the card and 10 above it.
    painter.drawPixmap(cardRect.topLeft() + QPoint(-shadowRadius, -shadowRadius + shadowOffset), shadow_);
}

// Presses that the card's children ignore can travel up to this widget, so the position is checked
// before closing.
void CommandPaletteView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !card_->geometry().contains(event->position().toPoint())) {
        closePalette();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace runyard::palette
