/*
 * Turns a command into a type and draws that type's icon, either as a widget or straight onto a
 * delegate's painter. Command text goes through detectCommandType at once, so the widget keeps a
 * type and a size but not the text. Every drawing path ends in the paint overload that takes a
 * type, so a delegate row and a widget look alike.
 */
#include "Runyard/design/widgets/CommandIcon.h"

#include <QPainter>

#include "Runyard/design/Colors.h"
#include "Runyard/design/CommandIconResolver.h"
#include "Runyard/design/CommandTypeDetection.h"

namespace runyard::design {
namespace {

std::optional<QString> toQString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

} // namespace

CommandIcon::CommandIcon(const QString& command, const std::optional<QString>& customIconType, int size, QWidget* parent)
    : CommandIcon(detectCommandType(command, customIconType), size, parent) {}

CommandIcon::CommandIcon(const std::string& command, const std::optional<std::string>& customIconType, int size,
                         QWidget* parent)
    : CommandIcon(QString::fromStdString(command), toQString(customIconType), size, parent) {}

// A size of zero or less falls back to 16, so the size hint and the drawn square always have a
// positive side.
CommandIcon::CommandIcon(CommandType type, int size, QWidget* parent)
    : QWidget(parent), type_(type), size_(size > 0 ? size : 16) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateAccessibleName();
}

void CommandIcon::setCommand(const QString& command, const std::optional<QString>& customIconType) {
    setCommandType(detectCommandType(command, customIconType));
}

void CommandIcon::setCommandType(CommandType type) {
    // Setting the same type again causes no repaint and no accessible name change.
    if (type == type_) return;
    type_ = type;
    updateAccessibleName();
    update();
}

QSize CommandIcon::sizeHint() const {
    return {size_, size_};
}

void CommandIcon::paint(QPainter* painter, const QRectF& rect, CommandType type) {
    paintCommandTypeIcon(painter, rect, type, Color::secondaryText());
}

void CommandIcon::paint(QPainter* painter, const QRectF& rect, const QString& command,
                        const std::optional<QString>& customIconType) {
    paint(painter, rect, detectCommandType(command, customIconType));
}

QString CommandIcon::accessibleText(CommandType type) {
    return QStringLiteral("Command type: ") + rawValue(type);
}

void CommandIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Centres the square when the layout makes the widget larger: at width 21 and size 16 the left
    // edge is 2.5. Dividing by 2.0 keeps that half pixel.
    const QRectF square((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_);
    paint(&painter, square, type_);
}

void CommandIcon::updateAccessibleName() {
    setAccessibleName(accessibleText(type_));
}

} // namespace runyard::design
