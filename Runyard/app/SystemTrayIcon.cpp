/*
 * Puts QSystemTrayIcon behind the TrayIcon interface: calls are passed straight on, and of Qt's
 * activation reasons just two come out as activated().
 */
#include <QSystemTrayIcon>

#include "Runyard/app/TrayIcon.h"

namespace runyard {

SystemTrayIcon::SystemTrayIcon(QObject* parent) : TrayIcon(parent), icon_(std::make_unique<QSystemTrayIcon>()) {
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Double and middle clicks are dropped here.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) emit activated();
    });
}

// Defined here, where QSystemTrayIcon is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
SystemTrayIcon::~SystemTrayIcon() = default;

bool SystemTrayIcon::isTrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayIcon::setVisible(bool visible) {
    icon_->setVisible(visible);
}

bool SystemTrayIcon::isVisible() const {
    return icon_->isVisible();
}

void SystemTrayIcon::setIcon(const QIcon& icon) {
    icon_->setIcon(icon);
}

void SystemTrayIcon::setToolTip(const QString& text) {
    icon_->setToolTip(text);
}

QRect SystemTrayIcon::geometry() const {
    return icon_->geometry();
}

} // namespace runyard
