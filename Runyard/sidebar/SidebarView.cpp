/*
 * Builds the sidebar column and keeps its header and bottom bar in step with the application
 * state. Signals from the state and from the list's model lead to refreshHeader and refreshBar,
 * which read the state afresh instead of keeping a copy. While the view is shown a timer refreshes
 * the header as well. Clicks go the other way, from the two buttons into calls on AppState.
 */
#include "Runyard/sidebar/SidebarView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/TextColor.h"
#include "Runyard/design/widgets/ElidedLabel.h"
#include "Runyard/engine/state/AppState.h"
#include "Runyard/sidebar/BulkButton.h"
#include "Runyard/sidebar/SidebarListModel.h"
#include "Runyard/sidebar/SidebarListView.h"

namespace runyard {

namespace {

constexpr int headerRefreshMs = 2000;

} // namespace

QString SidebarView::headerText(const std::optional<QString>& summary) {
    const QString title = summary ? "Commands (" + *summary + ")" : QStringLiteral("Commands");
    return title.toUpper();
}

QStringList SidebarView::shorterHeaderTexts(const std::optional<QString>& summary) {
    if (!summary) return {};
    // The memory at the summary's end ("40.2 MB"): first without its decimals, then with its unit's
    // letter alone ("40M").
    static const QRegularExpression memory(QStringLiteral("^(.*, )(\\d+)(?:\\.(\\d+))? ([KMG])B$"));
    // For "3 running, 40.2 MB" the captures are "3 running, ", "40", "2" and "M". The figure must
    // follow a comma and a space and end the text, otherwise there are no shorter forms.
    const QRegularExpressionMatch match = memory.match(*summary);
    if (!match.hasMatch()) return {};
    // Whole figures are kept as they are; decimals are rounded to the nearest number, so "40.2"
    // gives "40" and "40.6" gives "41".
    QString whole = match.captured(2);
    if (match.hasCaptured(3) && !match.captured(3).isEmpty())
        whole = QString::number(std::llround(QString(match.captured(2) + "." + match.captured(3)).toDouble()));
    QStringList forms;
    const QString fewerDigits = match.captured(1) + whole + " " + match.captured(4) + "B";
    // A figure that was already whole, such as "40 MB", comes back unchanged here, so only the
    // "40M" form is added.
    if (fewerDigits != *summary) forms << headerText(fewerDigits);
    forms << headerText(match.captured(1) + whole + match.captured(4));
    return forms;
}

SidebarView::SidebarView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), title_(new design::ElidedLabel(this)), paletteButton_(new QToolButton(this)),
      list_(new sidebar::SidebarListView(state, this)), bulkButton_(new sidebar::BulkButton(this)),
      hint_(new QLabel("Press Ctrl+K to start", this)), headerTimer_(new QTimer(this)) {
    setObjectName("sidebar");
    // Without this Qt would not fill a child widget with its own Window colour, and the parent's
    // background would show.
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, design::Color::windowBackground());
    setPalette(colors);

    title_->setObjectName("sidebarTitle");
    title_->setFont(design::Font::sectionHeader());
    title_->setColor(design::Color::secondaryText());
    // A narrow column cuts the title at its end rather than through a letter.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    paletteButton_->setObjectName("showPaletteButton");
    paletteButton_->setAutoRaise(true);
    paletteButton_->setIcon(design::glyphIcon("plus", design::Color::secondaryText()));
    paletteButton_->setIconSize(QSize(12, 12));
    paletteButton_->setToolTip("Show command palette (Ctrl+K)");
    paletteButton_->setAccessibleName("Show command palette");
    paletteButton_->setFocusPolicy(Qt::NoFocus);
    connect(paletteButton_, &QToolButton::clicked, this, [this] {
        // The query is cleared before the palette appears, so it does not open on the previous
        // search.
        state_.setSearchQuery(QString());
        state_.setCommandPaletteVisible(true);
    });

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 10, 4);
    header->addWidget(title_, 1);
    header->addWidget(paletteButton_);

    bulkButton_->setObjectName("bulkButton");
    // The text compared here must stay the same as the one refreshBar passes to show(): any other
    // label ends in restartAll().
    connect(bulkButton_, &QAbstractButton::clicked, this, [this] {
        // The label decides: it follows the statuses as they change.
        if (bulkButton_->text() == "Stop All")
            state_.stopAll();
        else
            state_.restartAll();
    });
    hint_->setObjectName("emptySidebarHint");
    hint_->setTextFormat(Qt::PlainText);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setFont(design::systemFont(10));
    design::setTextColor(hint_, design::Color::tertiaryText());

    auto* bar = new QVBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(8);
    bar->addWidget(bulkButton_);
    bar->addWidget(hint_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(list_, 1);
    column->addLayout(bar);

    headerTimer_->setInterval(headerRefreshMs);
    connect(headerTimer_, &QTimer::timeout, this, &SidebarView::refreshHeader);

    auto& model = list_->listModel();
    connect(&model, &sidebar::SidebarListModel::statusesChanged, this, [this] {
        refreshHeader();
        refreshBar();
    });
    connect(&state_, &AppState::runningProcessesChanged, this, [this] {
        refreshHeader();
        refreshBar();
    });
    // Saved commands decide whether "Start All" is offered and separators decide the hint, so both
    // changes concern the bar.
    connect(&state_, &AppState::savedCommandsChanged, this, &SidebarView::refreshBar);
    connect(&state_, &AppState::sidebarSeparatorsChanged, this, &SidebarView::refreshBar);
    // The signals report later changes only, so the present state is read once here.
    refreshHeader();
    refreshBar();
}

void SidebarView::refreshHeader() {
    // One face and size always: a title too wide for the column is drawn shorter, then cut.
    const std::optional<QString> summary = state_.statusSummary();
    title_->setText(headerText(summary), shorterHeaderTexts(summary));
}

// One active entry is enough for "Stop All", even when all the others are stopped. "Start All"
// needs a saved command and no active entry; with neither, the button goes away.
void SidebarView::refreshBar() {
    bool anyActive = false;
    for (const auto& entry : state_.runningProcesses())
        if (entry->status().isActive()) anyActive = true;
    if (anyActive)
        bulkButton_->show("Stop All", "stop.fill", design::Color::systemYellow());
    else if (!state_.savedCommands().empty())
        bulkButton_->show("Start All", "play.fill", design::Color::systemGreen());
    else
        bulkButton_->hide();
    // Any entry, whatever its status, or any separator hides the hint; saved commands play no part
    // in it.
    hint_->setVisible(state_.runningProcesses().empty() && state_.sidebarSeparators().empty());
}

void SidebarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer stands still while the view is hidden, so the summary may be old; it is read now
    // rather than at the first tick.
    refreshHeader();
    if (!headerTimer_->isActive()) headerTimer_->start();
    // The flag is never cleared, so hiding and showing the view again does not bring the focus
    // back to the list. The timer below is tied to `list_` and does not fire once the list is
    // destroyed.
    if (focusQueued_) return;
    focusQueued_ = true;
    // Arrow keys and Space act on the list without a click, unless the user is already elsewhere.
    QTimer::singleShot(listFocusDelayMs, list_, [this] {
        // This is the widget that holds the focus within this window, even when the window is not
        // the active one. Focus on the window itself counts as nobody having it.
        QWidget* focused = window()->focusWidget();
        if (focused && focused != window()) return;
        // While a separator is being edited the list does not ask for the focus, which would take
        // the keyboard from the edit.
        if (state_.editingSeparatorId()) return;
        list_->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace runyard

namespace runyard {

void SidebarView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    headerTimer_->stop();
}

} // namespace runyard
