#pragma once
// The About window: the app's icon, name and version. One at a time: showing it again while it is
// open brings it forward; a closed one is gone, and the next one is built afresh. Escape closes it
// while it is the active window.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace runyard {

class AboutWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int contentWidth = 400;
    explicit AboutWindow(QWidget* parent = nullptr);

    // "Version " and the version with its build.
    static QString versionText();
    // The app's icon: the application's window icon, else one drawn here.
    static QPixmap appIcon(int size, qreal dpr);
};

// Keeps the one About window.
class AboutWindowController : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    // Brings an open one forward, or builds one centred over `mainWindow` when that is visible, else
    // on the screen.
    void show(QWidget* mainWindow);
    AboutWindow* window() const { return window_; }

  private:
    QPointer<AboutWindow> window_;
};

// Centres `window` over `over` (no clamping), or on the primary screen when `over` is not visible.
void centreWindow(QWidget* window, const QWidget* over);

} // namespace runyard
