// Counts the events of one type an object receives, before it sees them; on the application object, those
// of every object. A test that cares only about some of them says which.
#pragma once

#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>

namespace runyard::test {

class EventCounter : public QObject {
  public:
    using Filter = std::function<bool(QObject* receiver, QEvent* event)>;

    EventCounter(QObject* watched, QEvent::Type type, Filter counts = {})
        : type_(type), counts_(std::move(counts)) {
        watched->installEventFilter(this);
    }
    int count = 0;

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == type_ && (!counts_ || counts_(receiver, event))) ++count;
        return false;
    }

  private:
    QEvent::Type type_;
    Filter counts_;
};

} // namespace runyard::test
