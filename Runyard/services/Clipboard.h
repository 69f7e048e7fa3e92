#pragma once
// The system clipboard behind an interface, so tests can read what was copied. Selected text also
// goes to the X11 primary selection, which a middle click pastes elsewhere.
#include <QString>

namespace runyard::ui {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
    // The primary selection (nothing where the platform has none).
    virtual void setSelectionText(const QString& text) = 0;
};

// QGuiApplication's clipboard.
class SystemClipboard final : public Clipboard {
  public:
    void setText(const QString& text) override;
    QString text() const override;
    void setSelectionText(const QString& text) override;
};

} // namespace runyard::ui
