#pragma once
// The 8 × 8 dot in a process status's colour; accessible name "Status: " + the status text.
#include <QWidget>

#include "Runyard/engine/supervision/ProcessStatus.h"

class QPainter;

namespace runyard::design {

class StatusIndicator : public QWidget {
    Q_OBJECT
  public:
    static constexpr int diameter = 8;

    explicit StatusIndicator(const ProcessStatus& status = ProcessStatus::stopped(), QWidget* parent = nullptr);

    const ProcessStatus& status() const { return status_; }
    void setStatus(const ProcessStatus& status);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the dot centred in `rect` (for delegates).
    static void paint(QPainter* painter, const QRectF& rect, const ProcessStatus& status);
    // "Status: " followed by the status text.
    static QString accessibleText(const ProcessStatus& status);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ProcessStatus status_;
};

} // namespace runyard::design
