/*
 * Builds one centred column in the constructor and keeps no state afterwards. The two free
 * functions supply the web address and its shorter label, and the flat button joins them: it shows
 * the label and hands the address to the launcher service when clicked. Icon, labels and button
 * carry object names, so they can be looked up without member pointers.
 */
#include "Runyard/settings/AboutSettingsView.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/TextColor.h"
#include "Runyard/integrations/AppVersion.h"
#include "Runyard/services/UiServices.h"
#include "Runyard/settings/SettingsForm.h"

namespace runyard {

// Carries the scheme, which the label leaves out: without it QUrl would hold a relative address.
QString productWebSiteUrl() {
    return QStringLiteral("https://runyard.dev");
}

QString productWebSiteLabel() {
    return QStringLiteral("runyard.dev");
}

AboutSettingsView::AboutSettingsView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setFixedSize(128, 128);
    // windowIcon() is null when the application has set none; a drawn glyph of the same size then
    // takes its place, made for this screen's pixel ratio.
    QIcon appIcon = QApplication::windowIcon();
    icon->setPixmap(appIcon.isNull() ? design::glyphPixmap(QStringLiteral("terminal.fill"), 128,
                                                           design::Color::primaryText(), devicePixelRatioF())
                                     : appIcon.pixmap(128, 128));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    QLabel* name = plainLabel(QStringLiteral("Runyard"), this);
    name->setObjectName(QStringLiteral("aboutNameLabel"));
    name->setFont(design::systemFont(24, QFont::Bold));
    column->addWidget(name, 0, Qt::AlignHCenter);

    QLabel* version = plainLabel(QStringLiteral("Version ") + versionAndBuild(), this);
    version->setObjectName(QStringLiteral("aboutVersionLabel"));
    design::setTextColor(version, design::Color::secondaryText());
    column->addWidget(version, 0, Qt::AlignHCenter);

    QLabel* credit = plainLabel(QStringLiteral("Made by Zorvane"), this);
    credit->setObjectName(QStringLiteral("aboutCreditLabel"));
    credit->setContentsMargins(0, 4, 0, 0);
    column->addWidget(credit, 0, Qt::AlignHCenter);

    auto* link = new QPushButton(productWebSiteLabel(), this);
    link->setObjectName(QStringLiteral("aboutWebSiteLink"));
    link->setFlat(true);
    link->setFocusPolicy(Qt::NoFocus);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(design::systemFont(11));
    // name() gives the colour as #rrggbb, a form style sheets accept. It is read once, when the
    // view is built.
    link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }")
                            .arg(design::Color::accentText().name()));
    connect(link, &QPushButton::clicked, this, [] { ui::uiServices().launcher->openUrl(QUrl(productWebSiteUrl())); });
    column->addWidget(link, 0, Qt::AlignHCenter);

    QLabel* copyright = captionLabel(QStringLiteral("© 2026 Zorvane. All rights reserved."), this);
    copyright->setObjectName(QStringLiteral("aboutCopyrightLabel"));
    copyright->setWordWrap(false);
    column->addWidget(copyright, 0, Qt::AlignHCenter);
    // Takes the spare height, so the column stays at the top of a tall window.
    column->addStretch(1);
}

} // namespace runyard
