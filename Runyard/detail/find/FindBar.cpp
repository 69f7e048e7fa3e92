/*
 * Ties the search controls to an OutputSearchState in both directions: edits and toggles are
 * written to the state, and its change signals run refresh, which brings the controls back in line
 * with it. Moving between matches and closing are left to the callbacks in Actions, reached from
 * the keys and the buttons alike. The state is held by reference and must outlive the bar's use of
 * it.
 */
#include "Runyard/detail/find/FindBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/TextColor.h"
#include "Runyard/design/TooltipText.h"
#include "Runyard/design/widgets/RoutedLineEdit.h"
#include "Runyard/design/widgets/SearchNavButton.h"
#include "Runyard/design/widgets/SearchToggleButton.h"
#include "Runyard/engine/output/OutputSearchState.h"

namespace runyard {

FindBar::FindBar(OutputSearchState& state, Actions actions, QWidget* parent)
    : QWidget(parent), state_(state), actions_(std::move(actions)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);

    field_ = new design::RoutedLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Find in output..."));
    field_->setFont(design::systemFont(12));
    field_->setMinimumWidth(150);
    field_->setMaximumWidth(250);
    field_->setClearButtonEnabled(false);
    field_->setRoutedKeys({{Qt::Key_Return, design::RoutedKey::Control::Any},
                           {Qt::Key_Escape, design::RoutedKey::Control::Any}});
    // Return goes to the next match, Shift+Return to the previous one, Escape closes the bar; each is
    // consumed even when there is nothing to do.
    field_->setKeyRouter([this](int key, Qt::KeyboardModifiers modifiers) {
        // A callback may be left empty; calling an empty std::function would throw.
        const auto run = [](const std::function<void()>& action) {
            if (action) action();
        };
        // Escape is tested first, so it dismisses with or without Shift.
        if (key == Qt::Key_Escape) run(actions_.dismiss);
        else if (modifiers & Qt::ShiftModifier) run(actions_.previous);
        else run(actions_.next);
        return true;
    });
    // textEdited fires for the user's typing but not for setText, so refresh can fill the field
    // without writing the text back to the state.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setSearchText(text); });
    layout->addWidget(field_);

    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(design::systemFont(11, QFont::Normal, true));
    status_->setMinimumWidth(40);
    layout->addWidget(status_);

    caseToggle_ = new design::SearchToggleButton(QStringLiteral("Aa"), this);
    caseToggle_->setToolTip(QStringLiteral("Case Sensitive"));
    caseToggle_->setAccessibleName(QStringLiteral("Case sensitive search"));
    // toggled also fires when refresh calls setChecked, but then it only hands the state the value
    // it already has.
    connect(caseToggle_, &QAbstractButton::toggled, this, [this](bool on) { state_.setCaseSensitive(on); });
    layout->addWidget(caseToggle_);

    regexToggle_ = new design::SearchToggleButton(QStringLiteral(".*"), this);
    regexToggle_->setToolTip(QStringLiteral("Regular Expression"));
    regexToggle_->setAccessibleName(QStringLiteral("Regular expression search"));
    connect(regexToggle_, &QAbstractButton::toggled, this, [this](bool on) { state_.setRegexEnabled(on); });
    layout->addWidget(regexToggle_);

    auto navButton = [&](const char* symbol, const char* help, const char* accessible,
                         const std::function<void()>* action) {
        auto* button = new design::SearchNavButton(QString::fromLatin1(symbol), this);
        button->setToolTip(QString::fromLatin1(help));
        button->setAccessibleName(QString::fromLatin1(accessible));
        // The lambda keeps a pointer into actions_, which lives as long as the bar. A pointer to
        // the constructor's own parameter would dangle once construction ends.
        connect(button, &QAbstractButton::clicked, this, [action] {
            if (*action) (*action)();
        });
        layout->addWidget(button);
        return button;
    };
    previous_ = navButton("chevron.up", "Previous Match (Shift+Enter)", "Previous match", &actions_.previous);
    next_ = navButton("chevron.down", "Next Match (Enter)", "Next match", &actions_.next);
    close_ = navButton("xmark", "Close (Escape)", "Close search", &actions_.dismiss);
    layout->addStretch(1);

    // The braced list compiles only while these signals share one member function type; one with a
    // different signature needs its own connect.
    for (auto signal : {&OutputSearchState::searchTextChanged, &OutputSearchState::isCaseSensitiveChanged,
                        &OutputSearchState::isRegexEnabledChanged, &OutputSearchState::matchesChanged,
                        &OutputSearchState::currentMatchIndexChanged, &OutputSearchState::regexErrorChanged})
        connect(&state_, signal, this, &FindBar::refresh);
    refresh();
}

void FindBar::refresh() {
    // Clearing the query elsewhere empties the field.
    if (field_->text() != state_.searchText()) field_->setText(state_.searchText());
    // setChecked has no effect on a button that isn't checkable, so this comes before the checked
    // states are set.
    caseToggle_->setCheckable(true);
    regexToggle_->setCheckable(true);
    if (caseToggle_->isChecked() != state_.isCaseSensitive()) caseToggle_->setChecked(state_.isCaseSensitive());
    if (regexToggle_->isChecked() != state_.isRegexEnabled()) regexToggle_->setChecked(state_.isRegexEnabled());
    // An error takes the place of the match count. The label has room for one word, so the message
    // goes into the tooltip, which the other branch clears so that it doesn't outlive the error.
    if (const auto& error = state_.regexError()) {
        status_->setText(QStringLiteral("Error"));
        status_->setToolTip(design::wrappedTooltip(*error));
        design::setTextColor(status_, design::Color::redText());
    } else {
        status_->setText(state_.matchCountLabel());
        status_->setToolTip({});
        design::setTextColor(status_, state_.matches().empty() ? design::Color::secondaryText() : design::Color::primaryText());
    }
    const bool hasMatches = !state_.matches().empty();
    // This disables the buttons only; Return in the field still calls the actions when there are
    // no matches.
    previous_->setEnabled(hasMatches);
    next_->setEnabled(hasMatches);
}

void FindBar::focusSoon() {
    // With the bar as its context, the timer does nothing if the bar is destroyed during the
    // delay.
    QTimer::singleShot(focusDelay, this, [this] {
        if (window()) field_->setFocus(Qt::OtherFocusReason);
    });
}

void FindBar::focusField() {
    field_->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old query lets the next key typed replace it.
    field_->selectAll();
}

void FindBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), design::Color::controlBackground());
}

} // namespace runyard
