/*
 * Joins a free-form number field and a pair of step arrows around one value, size_. Typed text
 * passes through parseFontSize() and arrow clicks through steppedFontSize(); both end in
 * setSize(), which stores the value and emits sizeChanged only when it differs.
 */
#include "Runyard/settings/FontSizeControls.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Runyard/design/OutputFont.h"
#include "Runyard/settings/SettingsForm.h"

namespace runyard {

std::optional<double> parseFontSize(const QString& text, const QLocale& locale) {
    bool ok = false;
    double value = locale.toDouble(text.trimmed(), &ok);
    // The finite check must stay: NaN would pass the range test below, since both comparisons with
    // it are false.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    if (value < design::minimumOutputFontSize || value > design::maximumOutputFontSize) return std::nullopt;
    return value;
}

// Clamping also pulls in sizes typed outside the stepper's range: from 40, down gives 39 and then
// 24; from 4, up gives 5 and then 8.
double steppedFontSize(double size, bool up) {
    double next = up ? size + 1 : size - 1;
    return std::clamp(next, stepperMinimumFontSize, stepperMaximumFontSize);
}

FontSizeControls::FontSizeControls(double size, QWidget* parent) : QWidget(parent), size_(size) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("fontSizeField"));
    field_->setFixedWidth(50);
    field_->setAlignment(Qt::AlignRight);
    frameField(field_);
    field_->setText(QLocale().toString(size));
    layout->addWidget(field_);

    auto* stepper = new QWidget(this);
    stepper->setObjectName(QStringLiteral("fontSizeStepper"));
    auto* arrows = new QVBoxLayout(stepper);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    up_ = new QToolButton(stepper);
    up_->setObjectName(QStringLiteral("fontSizeStepUp"));
    up_->setArrowType(Qt::UpArrow);
    up_->setFixedSize(18, 12);
    // Holding the arrow repeats the click, one step each time.
    up_->setAutoRepeat(true);
    down_ = new QToolButton(stepper);
    down_->setObjectName(QStringLiteral("fontSizeStepDown"));
    down_->setArrowType(Qt::DownArrow);
    down_->setFixedSize(18, 12);
    down_->setAutoRepeat(true);
    arrows->addWidget(up_);
    arrows->addWidget(down_);
    layout->addWidget(stepper);

    // textEdited fires for typing only, not for setText(), so writing the field does not loop
    // back. Typing "14" applies 1 and then 14. The field is left alone here, as rewriting it would
    // disturb the cursor.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (auto value = parseFontSize(text, QLocale())) setSize(*value, false);
    });
    // Text that is not a size is put back to the size in use when the field is left.
    connect(field_, &QLineEdit::editingFinished, this, [this] { field_->setText(QLocale().toString(size_)); });
    connect(up_, &QToolButton::clicked, this, [this] { setSize(steppedFontSize(size_, true), true); });
    connect(down_, &QToolButton::clicked, this, [this] { setSize(steppedFontSize(size_, false), true); });
    updateStepper();
}

// The size is stored before the signal goes out, so a slot that calls size() reads the new value.
void FontSizeControls::setSize(double size, bool updateField) {
    if (updateField) field_->setText(QLocale().toString(size));
    updateStepper();
    if (size == size_) return;
    size_ = size;
    updateStepper();
    emit sizeChanged(size);
}

// At 40 only the down arrow works, and at 4 only the up arrow.
void FontSizeControls::updateStepper() {
    up_->setEnabled(size_ < stepperMaximumFontSize);
    down_->setEnabled(size_ > stepperMinimumFontSize);
}

} // namespace runyard
