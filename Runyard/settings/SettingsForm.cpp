/*
 * Builds the settings pages out of labels, rows and sections. A form holds a column of sections,
 * and a section holds a column in which each row after the first is preceded by its own separator.
 * Rows may be shown or hidden at any time: the section watches them through an event filter and
 * works out again which separators to show. Widgets pass to their new Qt parent as they are added,
 * so callers can create them without one.
 */
#include "Runyard/settings/SettingsForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/TextColor.h"
#include "Runyard/design/widgets/RoundedPanel.h"

namespace runyard {

namespace {

constexpr int captionPixelSize = 11;

class RowSeparator : public QWidget {
  public:
    RowSeparator(QWidget* below, QWidget* parent) : QWidget(parent), row(below) { setFixedHeight(1); }
    // Not owned. updateSeparators() reads its hidden state to decide whether this line shows.
    QWidget* row; // the row below the line

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect().adjusted(10, 0, 0, 0), design::Color::separator());
    }
};

} // namespace

void frameField(QLineEdit* field) {
    // The colours are written into the style sheet as text, so the field keeps them until this is
    // called again.
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 5px; background: %2; "
                                        "padding: 1px 4px; }")
                             .arg(design::Color::systemGray().name(), design::Color::controlBackground().name()));
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(design::systemFont(captionPixelSize));
    label->setWordWrap(true);
    design::setTextColor(label, design::Color::secondaryText());
    return label;
}

QLabel* monospacedValueLabel(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(design::systemFont(13, QFont::Normal, true));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    design::setTextColor(label, design::Color::secondaryText());
    return label;
}

void fitButtons(QWidget* root) {
    QList<QAbstractButton*> buttons = root->findChildren<QAbstractButton*>();
    // findChildren() returns descendants only, so a root that is itself a button has to be added
    // by hand.
    if (auto* self = qobject_cast<QAbstractButton*>(root)) buttons << self;
    for (QAbstractButton* button : buttons) {
        // Check boxes are QAbstractButtons too, but they keep their own size policy.
        if (qobject_cast<QCheckBox*>(button)) continue;
        // Polishing applies the style and its font first; otherwise the size hint could be
        // measured with the wrong ones.
        button->ensurePolished();
        // Room for the label's fractional width, which a whole-pixel size hint can fall short of.
        button->setMinimumWidth(button->sizeHint().width() + 4);
        // With the minimum set above, a button with a hint of 80 px becomes 84 px wide and does
        // not stretch. The minimum comes from the label at the time of the call and is not updated
        // when the text changes.
        button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
    }
}

QWidget* hbox(std::initializer_list<QWidget*> widgets, int spacing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        if (widget)
            layout->addWidget(widget, 0, Qt::AlignVCenter);
        else
            layout->addStretch(1);
    }
    return row;
}

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    header_ = plainLabel(header, this);
    header_->setFont(design::systemFont(11, QFont::DemiBold));
    design::setTextColor(header_, design::Color::secondaryText());
    header_->setContentsMargins(10, 0, 0, 0);
    header_->setVisible(!header.isEmpty());
    column->addWidget(header_);
    // The rounded background of the section's rows.
    group_ = new design::RoundedPanel(8, design::Color::controlBackground(), design::Color::separator(), this);
    rows_ = new QVBoxLayout(group_);
    rows_->setContentsMargins(10, 6, 10, 6);
    rows_->setSpacing(6);
    column->addWidget(group_);
    footer_ = captionLabel(QString(), this);
    footer_->setContentsMargins(10, 0, 10, 0);
    footer_->hide();
    column->addWidget(footer_);
}

void FormSection::addRow(QWidget* row) {
    // The count includes separators, but it is zero only before the first row, which is all this
    // test needs.
    if (rows_->count() > 0) rows_->addWidget(new RowSeparator(row, group_));
    row->setParent(group_);
    rows_->addWidget(row);
    // Hiding or showing the row later reaches eventFilter(), so callers need not tell the section
    // about it.
    row->installEventFilter(this);
    fitButtons(row);
    updateSeparators();
}

bool FormSection::eventFilter(QObject* watched, QEvent* event) {
    // The ToParent events report a change of the row's own state, even while the window is not on
    // screen. The event is only observed and still reaches the row.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) updateSeparators();
    return QWidget::eventFilter(watched, event);
}

// A line shows only between two shown rows; a section whose rows are all hidden hides its group.
void FormSection::updateSeparators() {
    bool anyShown = false;
    for (int i = 0; i < rows_->count(); ++i) {
        QWidget* widget = rows_->itemAt(i)->widget();
        // RowSeparator has no Q_OBJECT macro, so qobject_cast cannot be used here.
        if (auto* separator = dynamic_cast<RowSeparator*>(widget)) {
            // A line needs a shown row somewhere above it and its own row shown below. With rows
            // A, B, C and B hidden, the line before B hides and the one before C shows, leaving
            // one line between A and C. With A hidden instead, only the line before C shows.
            // isHidden() ignores hidden ancestors, so this also works before the window is shown.
            separator->setVisible(anyShown && !separator->row->isHidden());
        } else if (widget && !widget->isHidden()) {
            anyShown = true;
        }
    }
}

QWidget* FormSection::addLabeledRow(const QString& label, QWidget* value) {
    QWidget* row = hbox({plainLabel(label), nullptr, value});
    addRow(row);
    // Returned so that the caller can hide or show the whole row.
    return row;
}

void FormSection::setFooterText(const QString& text) {
    footer_->setText(text);
    footer_->setVisible(!text.isEmpty());
}

SettingsForm::SettingsForm(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so captions wrap to it, which matters because
    // there is no horizontal scroll bar.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form itself is no Tab stop: a ring round the whole page would fall outside the window. Tab
    // goes from control to control, and the form scrolls to show each.
    setFocusPolicy(Qt::NoFocus);
    content_ = new QWidget(this);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(16);
    setWidget(content_);
}

FormSection* SettingsForm::addSection(const QString& header, const QString& objectName) {
    auto* section = new FormSection(header, content_);
    section->setObjectName(objectName);
    column_->addWidget(section);
    return section;
}

void SettingsForm::finish() {
    // The stretch takes up spare height, which would otherwise be shared among the sections. A
    // section added after it would land below the gap.
    column_->addStretch(1);
}

} // namespace runyard
