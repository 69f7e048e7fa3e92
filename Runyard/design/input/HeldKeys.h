#pragma once
// One physical press, one action. X11 sends a held key as pairs of release and press, and Qt does not
// always flag the repeated presses as auto-repeats. HeldKeys tells the repeats apart: a press that
// follows a release of the same key within `pairWindowMs` continues the held key; a press after a
// longer pause (or after no release of that key) is a new one.
//
// One instance watches the application's key events (installed by the first call of `shared()`;
// callers that act on keys make that call when they are built). A press reaches an application in
// several events (the shortcut override, the key press, and its propagation to parent widgets): all
// of them get the decision made at the first, so whoever asks first and whoever asks later agree.
#include <QElapsedTimer>
#include <QObject>
#include <unordered_map>

class QKeyEvent;

namespace runyard::design {

class HeldKeys : public QObject {
    Q_OBJECT

  public:
    static constexpr int pairWindowMs = 30;

    static HeldKeys& shared();

    // Whether a press (KeyPress or ShortcutOverride) repeats a held key: flagged so by Qt, or the
    // second half of a release-press pair. Asking about a release answers false.
    bool isRepeat(const QKeyEvent& event);
    // Records a key event; the application's filter calls this for every key event.
    void observe(const QKeyEvent& event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit HeldKeys(QObject* parent);

    struct KeyState {
        bool down = false;
        bool repeat = false;      // the decision for the press in progress
        bool released = false;    // a release has been seen since the last press
        quint64 releaseStamp = 0; // the release's event time (0: none given)
        qint64 releaseClock = 0;  // when the release was seen, on clock_
    };
    std::unordered_map<int, KeyState> keys_;
    QElapsedTimer clock_;
};

} // namespace runyard::design
