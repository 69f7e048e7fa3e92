#pragma once
// A rounded label of a process status: its text in 11 px medium in the status colour over that colour
// at opacity 0.2, padded 8 by 2, corner radius 4; accessible name "Status: " + the text.
#include <QWidget>

#include "Runyard/engine/supervision/ProcessStatus.h"

class QPainter;

namespace runyard::design {

class StatusBadge : public QWidget {
    Q_OBJECT
  public:
    explicit StatusBadge(const ProcessStatus& status = ProcessStatus::stopped(), QWidget* parent = nullptr);

    const ProcessStatus& status() const { return status_; }
    void setStatus(const ProcessStatus& status);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The size the badge of `status` takes.
    static QSize sizeFor(const ProcessStatus& status);
    // Draws the badge with its top-left at `topLeft` (for delegates); returns the rectangle drawn.
    static QRect paint(QPainter* painter, const QPoint& topLeft, const ProcessStatus& status);
    static QFont font();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ProcessStatus status_;
};

} // namespace runyard::design
