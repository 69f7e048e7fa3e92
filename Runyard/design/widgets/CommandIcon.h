#pragma once
// The icon of a command: the type chosen by the user or detected from the command text, drawn as its
// badge in full colour or its symbol in the secondary colour, in a size × size square (14 palette rows,
// 16 sidebar and menu-bar rows, 20 detail header). Accessible name "Command type: " + the raw value.
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "Runyard/design/CommandType.h"

class QPainter;

namespace runyard::design {

class CommandIcon : public QWidget {
    Q_OBJECT
  public:
    CommandIcon(const QString& command, const std::optional<QString>& customIconType, int size,
                QWidget* parent = nullptr);
    CommandIcon(const std::string& command, const std::optional<std::string>& customIconType, int size,
                QWidget* parent = nullptr);
    CommandIcon(CommandType type, int size, QWidget* parent = nullptr);

    CommandType commandType() const { return type_; }
    int iconSize() const { return size_; }
    void setCommand(const QString& command, const std::optional<QString>& customIconType);
    void setCommandType(CommandType type);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the icon of `type` into `rect` (square, centred) for delegates.
    static void paint(QPainter* painter, const QRectF& rect, CommandType type);
    // Detects the type first (cached).
    static void paint(QPainter* painter, const QRectF& rect, const QString& command,
                      const std::optional<QString>& customIconType);
    // "Command type: " followed by the raw value.
    static QString accessibleText(CommandType type);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void updateAccessibleName();
    CommandType type_;
    int size_;
};

} // namespace runyard::design
