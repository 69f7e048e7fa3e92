#pragma once
// The links a process printed, in the detail header: nothing, one underlined address that opens
// with a click, or a "N links detected" menu. Only http, https and mailto links are offered.
#include <QUrl>
#include <QWidget>
#include <vector>

class QLabel;
class QToolButton;

namespace runyard {

class DetectedLinksView : public QWidget {
    Q_OBJECT
  public:
    explicit DetectedLinksView(QWidget* parent = nullptr);

    void setUrls(const std::vector<QUrl>& urls);
    const std::vector<QUrl>& urls() const { return urls_; }
    // The text shown: empty, the single address, or "N links detected".
    QString labelText() const;
    QWidget* singleLink() const;
    QToolButton* menuButton() const { return menuButton_; }
    static void open(const QUrl& url);

  private:
    std::vector<QUrl> urls_;
    QToolButton* singleButton_;
    QToolButton* menuButton_;
};

} // namespace runyard
