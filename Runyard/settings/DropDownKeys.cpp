/*
 * Installs a filter on the list view of each combo box found under a root widget. The filter
 * answers the shortcut check for Escape while the list is open, and passes other events on.
 */
#include "Runyard/settings/DropDownKeys.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>

namespace runyard {

namespace {

class DropDownEscape : public QObject {
  public:
    // The box is also the parent, so the filter is deleted with it.
    DropDownEscape(QComboBox* box) : QObject(box), box_(box) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        // With the list closed, Escape is passed on and can still close the window.
        if (!key->matches(QKeySequence::Cancel) || !box_ || !box_->view()->isVisible())
            return QObject::eventFilter(watched, event);
        // Taken here, the key never reaches the shortcuts; the list closes itself.
        key->accept();
        box_->hidePopup();
        return true;
    }

  private:
    QPointer<QComboBox> box_;
};

} // namespace

void keepEscapeInOpenDropDowns(QWidget* root) {
    for (QComboBox* box : root->findChildren<QComboBox*>())
        box->view()->installEventFilter(new DropDownEscape(box));
}

} // namespace runyard
