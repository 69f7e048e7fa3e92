#pragma once
// The About tab: the app's icon, name, version, credit, web site and copyright.
#include <QWidget>

namespace runyard {

// The web site the About tab links to, and its label.
QString productWebSiteUrl();
QString productWebSiteLabel();

class AboutSettingsView : public QWidget {
    Q_OBJECT
  public:
    explicit AboutSettingsView(QWidget* parent = nullptr);
};

} // namespace runyard
