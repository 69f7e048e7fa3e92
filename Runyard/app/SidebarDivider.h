#pragma once
// The main window's sidebar divider: its width comes from the settings (220 when unset, a negative
// value leaves it alone), is kept between 180 and 280, and is stored only when the user drags it:
// at most every 250 ms during a drag, and at the release.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

class QSplitter;

namespace runyard {

class SettingsStore;

class SidebarDivider : public QObject {
    Q_OBJECT

  public:
    static constexpr int minimumWidth = 180;
    static constexpr int maximumWidth = 280;
    static constexpr int writeInterval = 250;

    // The first widget of `splitter` is the sidebar.
    SidebarDivider(QSplitter* splitter, SettingsStore& settings, QObject* parent = nullptr);

    // The stored width applied, clamped.
    void restore();
    // The width a stored value gives: none leaves the divider alone.
    static std::optional<int> widthFor(std::optional<double> stored);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void userMoved(int position);
    void write();

    QPointer<QSplitter> splitter_;
    SettingsStore& settings_;
    QTimer pendingWrite_;
    QElapsedTimer sinceWrite_;
    std::optional<int> pending_;
};

} // namespace runyard
