#pragma once
// The windows placed over the main window (About, Settings) are its child windows: they move with it
// and are kept in front of it. When the main window closes they are let go and stay open where they
// are, on their own; a window closed by the user simply leaves the list.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace runyard {

class ChildWindows : public QObject {
    Q_OBJECT

  public:
    explicit ChildWindows(QWidget* mainWindow, QObject* parent = nullptr);

    // Attaches `window` while the main window is shown; does nothing otherwise.
    void attach(QWidget* window);
    void detachAll();
    bool isAttached(const QWidget* window) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void mainWindowMoved();

    QPointer<QWidget> main_;
    QPoint lastPosition_;
    std::vector<QPointer<QWidget>> children_;
};

} // namespace runyard
