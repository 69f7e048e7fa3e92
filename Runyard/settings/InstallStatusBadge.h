#pragma once
// "Installed" / "Not Installed": a dot and the text in the badge colour (green or grey) over the
// same colour at 15 % opacity, in a capsule.
#include <QWidget>

namespace runyard {

class InstallStatusBadge : public QWidget {
    Q_OBJECT
  public:
    explicit InstallStatusBadge(bool installed = false, QWidget* parent = nullptr);
    void setInstalled(bool installed);
    bool isInstalled() const { return installed_; }
    QString text() const;
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool installed_;
};

} // namespace runyard
