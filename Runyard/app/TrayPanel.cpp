/*
 * Builds the popup that opens from the tray icon and handles its clicks. The list turns the
 * sidebar's items into rows with fixed positions, and painting, hit tests, tooltips and clicks all
 * work from that table. A change to the list of items rebuilds the table, while a change within
 * one entry repaints its row. The list reports through rowsChanged and summaryChanged, on which
 * the panel sets its height and its count. Row buttons act on the process manager; rows and footer
 * buttons close the panel and then run an action it was given.
 */
#include "Runyard/app/TrayPanel.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/LongText.h"
#include "Runyard/design/widgets/CommandIcon.h"
#include "Runyard/design/widgets/SeparatorLine.h"
#include "Runyard/engine/output/ByteFormatter.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/engine/supervision/ProcessManager.h"

namespace runyard {

namespace {

// sidePadding lies inside a row or button, listPadding around the rows and the footer.
constexpr int sidePadding = 7;
constexpr int listPadding = 5;

// Keeps a text of several lines on its one row. Each break becomes a space, so a carriage return
// with a line feed gives two.
QString plainLine(const std::string& text) {
    QString line = QString::fromStdString(text);
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line;
}

QFont captionFont() {
    return design::systemFont(11);
}

// A footer row: title, an optional shortcut text, and the hover background.
class PanelButton final : public QWidget {
  public:
    PanelButton(const QString& title, const QString& shortcut, std::function<void()> action, QWidget* parent)
        : QWidget(parent), title_(title), shortcut_(shortcut), action_(std::move(action)) {
        // With this attribute Qt repaints the widget when the mouse enters or leaves, which is
        // what brings the background drawn under underMouse() up to date.
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        setAccessibleName(title);
        setFixedHeight(26);
    }
    const QString& title() const { return title_; }
    void click() { if (action_) action_(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 5, 5);
            painter.fillPath(path, design::withOpacity(design::Color::primaryText(), 0.1));
        }
        const QRect inner = rect().adjusted(sidePadding, 0, -sidePadding, 0);
        painter.setFont(design::Font::body());
        painter.setPen(design::Color::primaryText());
        painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, title_);
        if (!shortcut_.isEmpty()) {
            painter.setPen(design::Color::secondaryText());
            painter.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, shortcut_);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The position is tested on release, so dragging off the button before letting go cancels
        // the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
    }

  private:
    QString title_;
    QString shortcut_;
    std::function<void()> action_;
};

} // namespace

// --- The rows ---

TrayPanelList::TrayPanelList(AppState& state, std::function<void(const RunningProcessPtr&)> reveal, QWidget* parent)
    : QWidget(parent), state_(state), reveal_(std::move(reveal)) {
    // Always as tall as its rows: the scroll area must not squeeze it into its own height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without tracking, move events come only while a button is held, and the hover background
    // would not follow the mouse.
    setMouseTracking(true);
    spinner_.setInterval(80);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30° every 80 ms make one turn in just under a second. Only the buttons
        // that show a spinner are repainted, not their whole rows.
        spinnerAngle_ = (spinnerAngle_ + 30) % 360;
        for (int row = 0; row < rowCount(); ++row)
            if (control(row) == Control::spinner) update(buttonRect(row));
    });
    for (auto signal : {&AppState::runningProcessesChanged, &AppState::sidebarItemOrderChanged,
                        &AppState::sidebarSeparatorsChanged, &AppState::savedCommandsChanged})
        connect(&state_, signal, this, &TrayPanelList::rebuild);
    rebuild();
}

// Builds the row table anew from the sidebar's items. The old connections go first, because their
// lambdas hold row numbers that mean nothing in the new table. Each row's top is the sum of the
// heights above it, which leaves the rows sorted for the search in rowAt().
void TrayPanelList::rebuild() {
    for (const auto& connection : entryConnections_)
        disconnect(connection);
    entryConnections_.clear();
    rows_.clear();
    int top = 0;
    for (auto& item : ProcessMenuBarItem::items(state_.sidebarItems())) {
        const int height = item.isSection() ? sectionHeight : commandHeight;
        rows_.push_back({std::move(item), top, height});
        top += height;
    }
    for (int row = 0; row < rowCount(); ++row) {
        if (!rows_[size_t(row)].item.isCommand()) continue;
        RunningProcess* entry = rows_[size_t(row)].item.commandEntry().get();
        auto repaint = [this, row] { repaintRow(row); };
        for (auto signal : {&RunningProcess::displayNameChanged, &RunningProcess::memoryUsageBytesChanged,
                            &RunningProcess::customIconTypeChanged})
            entryConnections_.push_back(connect(entry, signal, this, repaint));
        // A status also decides the row's control and counts towards the header, so the spinner
        // timer and the panel's count are brought up to date along with the row.
        entryConnections_.push_back(connect(entry, &RunningProcess::statusChanged, this, [this, row] {
            repaintRow(row);
            updateSpinner();
            emit summaryChanged();
        }));
        // Leaving the saved commands' rows (made ad hoc or unlinked) changes the list itself.
        entryConnections_.push_back(connect(entry, &RunningProcess::commandConfigIdChanged, this, &TrayPanelList::rebuild));
        entryConnections_.push_back(connect(entry, &RunningProcess::isAdHocChanged, this, &TrayPanelList::rebuild));
    }
    // Both are row numbers of the old table. Clearing them also means that a press begun before
    // the rebuild does nothing on release, instead of acting on whichever row has moved under the
    // mouse.
    hovered_ = pressed_ = -1;
    updateSpinner();
    updateGeometry();
    // The new size is set before the signals go out, since the panel lays itself out in response
    // to rowsChanged.
    resize(sizeHint());
    update();
    emit rowsChanged();
    emit summaryChanged();
}

void TrayPanelList::repaintRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    // Counts the repaints asked for; a row number out of range is not counted.
    ++rowRepaints_;
    update(rowRect(row));
}

// Runs the timer only while at least one row shows a spinner, so an idle panel has no wake-ups.
// The search ends at the first such row.
void TrayPanelList::updateSpinner() {
    bool anyStarting = false;
    for (int row = 0; row < rowCount() && !anyStarting; ++row)
        anyStarting = control(row) == Control::spinner;
    if (anyStarting && !spinner_.isActive())
        spinner_.start();
    else if (!anyStarting)
        spinner_.stop();
}

QSize TrayPanelList::sizeHint() const {
    // Rows follow each other without gaps, so the bottom of the last one is the height of the
    // list; with no rows it is 0.
    const int height = rows_.empty() ? 0 : rows_.back().top + rows_.back().height;
    return QSize(TrayPanel::panelWidth - 2 * listPadding, height);
}

QRect TrayPanelList::rowRect(int row) const {
    const Row& r = rows_[size_t(row)];
    return QRect(0, r.top, width(), r.height);
}

QRect TrayPanelList::buttonRect(int row) const {
    const QRect rect = rowRect(row);
    // QRect::right() is the last pixel inside, hence the + 1. In a row 300 wide, right() is 299
    // and the button's last pixel is 292, which leaves the 7 pixels of side padding.
    return QRect(rect.right() - sidePadding - buttonSize + 1, rect.top() + (rect.height() - buttonSize) / 2, buttonSize,
                 buttonSize);
}

int TrayPanelList::rowAt(const QPoint& point) const {
    // Rows are sorted by their top edge.
    auto it = std::upper_bound(rows_.begin(), rows_.end(), point.y(), [](int y, const Row& row) { return y < row.top; });
    // The search found the first row that starts below the point, so the row before it is the
    // candidate. With tops at 0, 24 and 64, y = 30 finds 64 and steps back to 24. If the very
    // first row was found, the point is above the list or the list is empty.
    if (it == rows_.begin()) return -1;
    const int row = int(std::distance(rows_.begin(), it)) - 1;
    // The last row has no successor to bound it, so its height is checked to turn away points
    // below the list.
    return point.y() < rows_[size_t(row)].top + rows_[size_t(row)].height ? row : -1;
}

// The one mapping from an entry's status to its button. Painting, tooltips, clicks and the spinner
// timer all ask here, so what is drawn and what a click does stay in step. Section rows have no
// control.
TrayPanelList::Control TrayPanelList::control(int row) const {
    const auto& item = rows_[size_t(row)].item;
    if (!item.isCommand()) return Control::none;
    switch (item.commandEntry()->status().kind()) {
    case ProcessStatus::Kind::crashed:
    case ProcessStatus::Kind::stopped: return Control::start;
    case ProcessStatus::Kind::restarting: return Control::cancelRestart;
    case ProcessStatus::Kind::starting: return Control::spinner;
    case ProcessStatus::Kind::running:
    case ProcessStatus::Kind::runningPreCommand: return Control::stop;
    }
    return Control::none;
}

QString TrayPanelList::statusLine(int row) const {
    // The row must be a command row; the caller checks this, as a section has no entry.
    const RunningProcess& entry = *rows_[size_t(row)].item.commandEntry();
    QString line = QString::fromStdString(entry.status().displayText());
    // Memory is added only for an active entry with a figure other than 0, so a stopped one does
    // not show its last reading.
    if (entry.status().isActive() && entry.memoryUsageBytes() != 0) {
        const std::string memory = ByteFormatter::memoryString(entry.memoryUsageBytes());
        if (!memory.empty()) line += QStringLiteral(" · ") + QString::fromStdString(memory);
    }
    return line;
}

std::optional<QString> TrayPanelList::iconTypeOf(const RunningProcess& entry) const {
    std::optional<std::string> type = entry.customIconType();
    if (entry.commandConfigId())
        for (const auto& command : state_.savedCommands())
            if (command.id == *entry.commandConfigId()) {
                // The saved command's value wins over the entry's own, even when it is unset. The
                // entry's value counts only if it has no command id or no saved command has that
                // id.
                type = command.customIconType;
                break;
            }
    if (!type) return std::nullopt;
    return QString::fromStdString(*type);
}

QString TrayPanelList::tooltipAt(const QPoint& point) const {
    const int row = rowAt(point);
    if (row < 0 || !rows_[size_t(row)].item.isCommand()) return QString();
    // The button lies inside the row, so it is tested first. A spinner has no text of its own and
    // gets the row's.
    if (buttonRect(row).contains(point)) {
        switch (control(row)) {
        case Control::start: return QStringLiteral("Start");
        case Control::stop: return QStringLiteral("Stop");
        case Control::cancelRestart: return QStringLiteral("Cancel Restart");
        default: break;
        }
    }
    return QStringLiteral("Show in Runyard");
}

void TrayPanelList::pressButton(int row) {
    if (row < 0 || row >= rowCount()) return;
    // Kept in a local, so the entry stays at hand if the call into the engine changes statuses and
    // the rows are rebuilt meanwhile.
    const RunningProcessPtr entry = rows_[size_t(row)].item.commandEntry();
    ProcessManager& engine = state_.processManager();
    // The control is worked out from the status at this moment, not from what was last painted.
    switch (control(row)) {
    case Control::start: engine.restart(entry); break;
    case Control::stop: engine.stop(entry); break;
    case Control::cancelRestart: engine.cancelAutoRestart(entry); break;
    default: break;
    }
}

void TrayPanelList::reveal(int row) {
    if (row < 0 || row >= rowCount() || !rows_[size_t(row)].item.isCommand()) return;
    // A local again, since the callback closes the panel before it uses the entry.
    const RunningProcessPtr entry = rows_[size_t(row)].item.commandEntry();
    if (reveal_) reveal_(entry);
}

void TrayPanelList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    // Starts at the row under the top of the dirty area instead of going through all rows. rowAt()
    // gives -1 where there is none, which becomes 0. Together with the break below the dirty area,
    // a spinner step draws only the rows it touches.
    const int first = std::max(0, rowAt(QPoint(0, dirty.top())));
    for (int row = first; row < rowCount(); ++row) {
        const QRect rect = rowRect(row);
        if (rect.top() > dirty.bottom()) break;
        const auto& item = rows_[size_t(row)].item;
        if (item.isSection()) {
            const SidebarSeparator& separator = item.sectionValue();
            // More room above than below sets the label close to the rows it heads.
            QRect inner = rect.adjusted(sidePadding, 8, -sidePadding, -2);
            const QFont font = design::Font::sectionHeader();
            painter.setFont(font);
            painter.setPen(design::Color::secondaryText());
            // The glyph is painted inside the condition: the label moves right by 11 + 4 only if
            // an icon was drawn, and an unknown name leaves no gap.
            if (separator.icon && !separator.icon->empty() &&
                design::paintGlyph(&painter, QRectF(inner.left(), inner.top() + (inner.height() - 11) / 2.0, 11, 11),
                                   QString::fromStdString(*separator.icon), design::Color::secondaryText()))
                inner.setLeft(inner.left() + 11 + 4);
            painter.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft,
                             QFontMetrics(font).elidedText(plainLine(separator.label).toUpper(), Qt::ElideRight, inner.width()));
            continue;
        }
        const RunningProcess& entry = *item.commandEntry();
        if (row == hovered_) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect), 5, 5);
            painter.fillPath(path, design::withOpacity(design::Color::primaryText(), 0.1));
        }
        // x moves along the row: 7 of padding, the dot of 7, a gap of 8, the icon of 16 and a gap
        // of 8 put the text 46 pixels from the left edge.
        int x = rect.left() + sidePadding;
        const int middle = rect.center().y();
        painter.setPen(Qt::NoPen);
        painter.setBrush(design::statusColor(entry.status()));
        painter.drawEllipse(QRectF(x, middle - 3.5, 7, 7));
        x += 7 + 8;
        design::CommandIcon::paint(&painter, QRectF(x, middle - 8, 16, 16), QString::fromStdString(entry.commandText()),
                                   iconTypeOf(entry));
        x += 16 + 8;
        const QRect button = buttonRect(row);
        // The text ends 8 pixels before the button, and a very narrow row gives 0 instead of a
        // negative width.
        const int textWidth = std::max(0, button.left() - 8 - x);
        const QFont title = design::Font::rowTitle();
        const QFont caption = captionFont();
        const int titleHeight = QFontMetrics(title).height();
        const int captionHeight = QFontMetrics(caption).height();
        // Centres the two lines and the 1-pixel gap between them as one block. Heights of 16 and
        // 13 make 30, so the text starts 15 above the middle.
        const int textTop = middle - (titleHeight + 1 + captionHeight) / 2;
        painter.setFont(title);
        painter.setPen(design::Color::primaryText());
        painter.drawText(QRect(x, textTop, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(title).elidedText(design::measuredEnds(plainLine(entry.displayName())),
                                                        Qt::ElideMiddle, textWidth));
        painter.setFont(caption);
        painter.setPen(design::Color::secondaryText());
        painter.drawText(QRect(x, textTop + titleHeight + 1, textWidth, captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(caption).elidedText(statusLine(row), Qt::ElideRight, textWidth));
        const QRectF glyphRect = QRectF(button).adjusted(5, 5, -5, -5);
        switch (control(row)) {
        case Control::start: design::paintGlyph(&painter, glyphRect, QStringLiteral("play.fill"), design::Color::systemGreen()); break;
        case Control::stop:
        case Control::cancelRestart:
            design::paintGlyph(&painter, glyphRect, QStringLiteral("stop.fill"), design::Color::systemYellow());
            break;
        case Control::spinner: {
            QPen pen(design::Color::secondaryText(), 2);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The negative
            // start therefore turns the three-quarter arc clockwise as spinnerAngle_ grows.
            painter.drawArc(QRectF(button).adjusted(5, 5, -5, -5), -spinnerAngle_ * 16, 270 * 16);
            break;
        }
        case Control::none: break;
        }
    }
}

void TrayPanelList::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    // Section rows do not react to the mouse, so over them nothing is hovered.
    const int hovered = (row >= 0 && rows_[size_t(row)].item.isCommand()) ? row : -1;
    // Moving within one row ends here without a repaint. Otherwise just the row left and the row
    // entered are repainted.
    if (hovered == hovered_) return;
    const int old = hovered_;
    hovered_ = hovered;
    if (old >= 0 && old < rowCount()) update(rowRect(old));
    if (hovered_ >= 0) update(rowRect(hovered_));
}

void TrayPanelList::leaveEvent(QEvent*) {
    if (hovered_ >= 0 && hovered_ < rowCount()) update(rowRect(hovered_));
    hovered_ = -1;
}

void TrayPanelList::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    // Remembers which part of the row the press began on, for the release to compare.
    pressedButton_ = pressed_ >= 0 && buttonRect(pressed_).contains(event->position().toPoint());
}

void TrayPanelList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point);
    const int pressed = pressed_;
    pressed_ = -1;
    // A click counts only if it was pressed and released with the left button on the same row.
    if (event->button() != Qt::LeftButton || row < 0 || row != pressed) return;
    // A press on the button must also end on it: sliding off to the rest of the row cancels it and
    // does not reveal the entry. A press that began beside the button reveals, wherever in the row
    // it ends.
    if (pressedButton_ && buttonRect(row).contains(point))
        pressButton(row);
    else if (!pressedButton_)
        reveal(row);
}

bool TrayPanelList::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tooltipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // The request is handled even where there is no tip, as over a section, and a tip still
        // showing is hidden then.
        return true;
    }
    return QWidget::event(event);
}

// --- The panel ---

TrayPanel::TrayPanel(AppState& state, TrayPanelActions actions, QWidget* parent)
    : QWidget(parent, Qt::Popup), state_(state), actions_(std::move(actions)) {
    // Each opening makes a new panel, and closing it deletes it. Code that closes the panel and
    // then goes on copies what it needs from the members first.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 10, 12, 6);
    auto* title = new QLabel(QStringLiteral("Runyard"), header);
    title->setFont(design::systemFont(13, QFont::DemiBold));
    count_ = new QLabel(header);
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(captionFont());
    QPalette secondary = count_->palette();
    secondary.setColor(QPalette::WindowText, design::Color::secondaryText());
    count_->setPalette(secondary);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(count_);
    column->addWidget(header);

    auto divider = [this] { return new design::SeparatorLine(this); };
    column->addWidget(divider());

    empty_ = new QLabel(QStringLiteral("No saved commands in the sidebar yet."), this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, 16, 0, 16);
    empty_->setPalette(secondary);
    column->addWidget(empty_);

    // The list is made without a parent; adding it to the holder's layout below gives it one, and
    // setWidget() passes the holder to the scroll area.
    list_ = new TrayPanelList(state_, [this](const RunningProcessPtr& entry) {
        const auto reveal = actions_.reveal;
        close();
        if (reveal) reveal(entry);
    });
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listHolder_ = new QWidget;
    auto* holderLayout = new QVBoxLayout(listHolder_);
    holderLayout->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    holderLayout->addWidget(list_);
    // Takes up spare height, so the rows stay at the top of the holder.
    holderLayout->addStretch(1);
    scroll_->setWidget(listHolder_);
    column->addWidget(scroll_);
    column->addWidget(divider());

    auto* footer = new QWidget(this);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    footerColumn->setSpacing(0);
    footerColumn->addWidget(new PanelButton(QStringLiteral("Open Runyard"), QString(), [this] { showMainWindow(); }, footer));
    footerColumn->addWidget(new PanelButton(QStringLiteral("Settings…"), QStringLiteral("Ctrl+,"), [this] { openSettings(); }, footer));
    footerColumn->addWidget(new PanelButton(QStringLiteral("Quit Runyard"), QStringLiteral("Ctrl+Q"), [this] { quit(); }, footer));
    column->addWidget(footer);

    // The list filled its rows in its constructor, before these connections existed. The count and
    // the layout are therefore set once by hand below.
    connect(list_, &TrayPanelList::rowsChanged, this, &TrayPanel::layoutRows);
    connect(list_, &TrayPanelList::summaryChanged, this, [this] { count_->setText(headerCount()); });
    count_->setText(headerCount());
    layoutRows();
}

QString TrayPanel::headerCount() const {
    // Taken from the app's summary, not by counting the rows here, so it agrees with the number on
    // the tray icon.
    const int running = state_.menuBarSummary().activeCount;
    return running >= 1 ? QString::number(running) + QStringLiteral(" running") : QString();
}

bool TrayPanel::isScrolling() const {
    // Counts section rows as well as commands.
    return list_->rowCount() > rowsWithoutScrolling;
}

bool TrayPanel::showsEmptyText() const {
    return list_->rowCount() == 0;
}

void TrayPanel::layoutRows() {
    const bool empty = showsEmptyText();
    empty_->setVisible(empty);
    scroll_->setVisible(!empty);
    const int listHeight = list_->sizeHint().height() + 2 * listPadding;
    // A short list gets exactly the height of its rows plus 5 pixels above and below. A longer one
    // gets a fixed height and a scroll bar that stays visible.
    scroll_->setFixedHeight(isScrolling() ? scrollHeight : listHeight);
    scroll_->setVerticalScrollBarPolicy(isScrolling() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    adjustSize();
}

void TrayPanel::placeNear(const QRect& anchor) {
    // The size must be settled first, as the position is worked out from width() and height().
    adjustSize();
    // Where the tray does not tell the icon's place, the panel opens at the mouse.
    const QPoint point = anchor.isValid() ? anchor.bottomLeft() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor.isValid() ? anchor.center() : point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    QPoint origin = point;
    if (screen) {
        const QRect available = screen->availableGeometry();
        // The icon's centre in the lower half of the screen means a tray at the bottom. With the
        // icon's top at 1056 and a panel 400 high, the panel starts at 656 and ends right above
        // the icon.
        if (anchor.isValid() && anchor.center().y() > available.center().y())
            origin.setY(anchor.top() - height()); // a tray at the bottom: the panel goes up
        // Moves the panel back onto the screen: on one 1920 wide starting at 0, a panel of 300
        // asked for at 1800 goes to 1620. The inner max keeps the upper bound from falling below
        // the lower one, which clamp() does not allow, when the panel is larger than the screen;
        // its left and top edges then stay visible.
        origin.setX(std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() - width() + 1)));
        origin.setY(std::clamp(origin.y(), available.top(), std::max(available.top(), available.bottom() - height() + 1)));
    }
    move(origin);
}

void TrayPanel::showMainWindow() {
    // Copied before close(), which sets the panel's deletion going, so the action does not depend
    // on the panel. Closing first also takes the popup away before the window comes up.
    const auto action = actions_.showMainWindow;
    close();
    if (action) action();
}

void TrayPanel::openSettings() {
    const auto action = actions_.openSettings;
    close();
    if (action) action();
}

void TrayPanel::quit() {
    const auto action = actions_.quit;
    close();
    // On the next turn of the event loop, through the one quit decision.
    if (action) QTimer::singleShot(0, qApp, action);
}

} // namespace runyard
