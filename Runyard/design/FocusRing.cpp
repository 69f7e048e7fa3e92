#include "Runyard/design/FocusRing.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace runyard::design {

namespace {

bool takesTyping(const QWidget* widget) {
    if (qobject_cast<const QAbstractSpinBox*>(widget)) return true;
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    return qobject_cast<const QLineEdit*>(widget) != nullptr;
}

} // namespace

FocusRing::FocusRing(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

FocusRing::~FocusRing() {
    if (qApp) qApp->removeEventFilter(this);
    delete frame_.data();
}

bool FocusRing::showsRing(const QWidget* widget, Qt::FocusReason reason) {
    if (!widget || widget->isWindow() || !(widget->focusPolicy() & Qt::TabFocus)) return false;
    if (const auto* field = qobject_cast<const QLineEdit*>(widget); field && !field->hasFrame()) return false;
    // A line edit inside a spin box or combo box: the ring goes around the whole control.
    if (qobject_cast<const QLineEdit*>(widget) && widget->parentWidget() &&
        (qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()) ||
         qobject_cast<const QComboBox*>(widget->parentWidget())))
        return false;
    if (reason == Qt::MouseFocusReason) return takesTyping(widget);
    // A list or the output shows its focus by its selection; the ring only says where Tab went.
    if (qobject_cast<const QAbstractScrollArea*>(widget) && !takesTyping(widget))
        return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
    return true;
}

QWidget* FocusRing::ringedWidget() const { return frame_ ? frame_->widget() : nullptr; }

void FocusRing::follow(QWidget* widget) {
    if (widget == ringedWidget()) return;
    // A new frame each time: the last one lived in the previous control's parent, which may be gone.
    delete frame_.data();
    if (!widget) return;
    auto* frame = new QFocusFrame(widget);
    frame->setObjectName(QStringLiteral("focusRing"));
    frame->setWidget(widget);
    frame_ = frame;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget == QApplication::focusWidget()) {
            Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::PopupFocusReason) break;
            // Hiding the control that has the focus (a palette closing, a bar going away) hands the
            // focus on as Tab would, and says so; no key was pressed, so no ring.
            if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && lostFocus_ &&
                lostFocus_ != widget && !lostFocus_->isVisible())
                reason = Qt::OtherFocusReason;
            follow(showsRing(widget, reason) ? widget : nullptr);
        }
        break;
    case QEvent::FocusOut:
        if (auto* widget = qobject_cast<QWidget*>(watched)) lostFocus_ = widget;
        if (watched == ringedWidget() && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
            follow(nullptr);
        break;
    default: break;
    }
    return false;
}

} // namespace runyard::design
