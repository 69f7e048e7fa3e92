#pragma once
// The sample command in the output font, over the terminal background.
#include <QFont>
#include <QWidget>

namespace runyard {

class FontPreview : public QWidget {
    Q_OBJECT
  public:
    explicit FontPreview(QWidget* parent = nullptr);
    void setPreviewFont(const QFont& font);
    static QString sampleText();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont font_;
};

} // namespace runyard
