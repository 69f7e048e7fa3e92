#pragma once
// The system clipboard behind an interface, so tests can read what was copied.
#include <QString>

namespace runyard::ui {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

// QGuiApplication's clipboard.
class SystemClipboard final : public Clipboard {
  public:
    void setText(const QString& text) override;
    QString text() const override;
};

} // namespace runyard::ui
