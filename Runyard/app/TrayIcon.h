#pragma once
// The app's icon in the desktop's system tray, behind an interface so tests can stand in a fake. A
// desktop may have no tray at all (bare X servers, some desktops, offscreen): then nothing shows.
#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>
#include <memory>

class QSystemTrayIcon;

namespace runyard {

class TrayIcon : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    // A tray exists on the desktop now.
    virtual bool isTrayAvailable() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // Where the icon is on screen; empty when unknown.
    virtual QRect geometry() const = 0;

  signals:
    // The user clicked the icon.
    void activated();
};

// QSystemTrayIcon.
class SystemTrayIcon final : public TrayIcon {
    Q_OBJECT

  public:
    explicit SystemTrayIcon(QObject* parent = nullptr);
    ~SystemTrayIcon() override;
    bool isTrayAvailable() const override;
    void setVisible(bool visible) override;
    bool isVisible() const override;
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    QRect geometry() const override;

  private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace runyard
