/*
 * Offers the openable links of a process as one address button or as a button with a menu. setUrls
 * filters the list, stores it, and from its size decides which of the two buttons shows, or
 * whether the whole widget hides. Both kinds of click end in open, which checks the scheme again
 * before handing the address to the launcher.
 */
#include "Runyard/detail/pane/DetectedLinksView.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/design/TooltipText.h"
#include "Runyard/engine/output/OutputLinkDetector.h"
#include "Runyard/services/UiServices.h"

namespace runyard {

namespace {

// Buttons and menus read a single "&" as the mark of a shortcut key. Doubled, it is drawn as one:
// "?a=1&b=2" is passed as "?a=1&&b=2" and appears as it was printed.
QString escapedForMenu(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// A link is shown as its absolute address, escapes kept ("%20" stays "%20"), as it was printed.
QString shownText(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

DetectedLinksView::DetectedLinksView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString blue = design::Color::accentText().name();

    singleButton_ = new QToolButton(this);
    singleButton_->setAutoRaise(true);
    singleButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    singleButton_->setLayoutDirection(Qt::RightToLeft); // the arrow after the address
    singleButton_->setIcon(design::glyphIcon(QStringLiteral("arrow.up.forward"), design::Color::accentText()));
    singleButton_->setIconSize(QSize(8, 8));
    QFont font = design::systemFont(11);
    font.setUnderline(true);
    singleButton_->setFont(font);
    singleButton_->setCursor(Qt::PointingHandCursor);
    singleButton_->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 0; }").arg(blue));
    connect(singleButton_, &QToolButton::clicked, this, [this] {
        // Takes the address from urls_ at the time of the click, so this one connection serves
        // every later setUrls.
        if (urls_.size() == 1) open(urls_.front());
    });
    layout->addWidget(singleButton_);

    menuButton_ = new QToolButton(this);
    // A press opens the menu directly, so this button needs no clicked handler.
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    menuButton_->setLayoutDirection(Qt::RightToLeft);
    menuButton_->setIcon(design::glyphIcon(QStringLiteral("chevron.down"), design::Color::accentText()));
    menuButton_->setIconSize(QSize(8, 8));
    menuButton_->setFont(design::systemFont(11, QFont::Medium));
    // HexArgb carries the 0.15 opacity into the style sheet; the default form of name() has no
    // alpha. The style's own menu arrow is switched off because the chevron icon stands in for it.
    menuButton_->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 4px; padding: 3px 8px; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(blue, design::withOpacity(design::Color::accentBlue(), 0.15).name(QColor::HexArgb)));
    // setMenu does not take ownership, so the button is made the menu's parent.
    menuButton_->setMenu(new QMenu(menuButton_));
    layout->addWidget(menuButton_);
    // Starts in the empty state, with both buttons and the widget itself hidden.
    setUrls({});
}

void DetectedLinksView::open(const QUrl& url) {
    // open is public and static, so it cannot count on the filter in setUrls.
    if (OutputLinkDetector::isOpenableScheme(url)) ui::uiServices().launcher->openUrl(url);
}

void DetectedLinksView::setUrls(const std::vector<QUrl>& urls) {
    // Collected in a separate list, so passing the view's own urls() back in works. Order and
    // duplicates are kept: the same address twice counts as 2 links.
    std::vector<QUrl> openable;
    for (const QUrl& url : urls)
        if (OutputLinkDetector::isOpenableScheme(url)) openable.push_back(url);
    urls_ = std::move(openable);
    singleButton_->setVisible(urls_.size() == 1);
    menuButton_->setVisible(urls_.size() > 1);
    QMenu* menu = menuButton_->menu();
    // Clearing deletes the actions the menu owns, and their connections with them, so links from
    // an earlier list cannot be opened.
    menu->clear();
    if (urls_.size() == 1) {
        const QString text = shownText(urls_.front());
        singleButton_->setText(escapedForMenu(text));
        singleButton_->setToolTip(design::wrappedTooltip(QStringLiteral("Open ") + text + QStringLiteral(" in browser")));
        singleButton_->setAccessibleName(singleButton_->toolTip());
    } else if (urls_.size() > 1) {
        const QString count = QString::number(qsizetype(urls_.size()));
        menuButton_->setText(count + QStringLiteral(" links detected"));
        menuButton_->setToolTip(QStringLiteral("Click to see ") + count + QStringLiteral(" detected URLs"));
        menuButton_->setAccessibleName(count + QStringLiteral(" links detected. Click to see URLs."));
        for (const QUrl& url : urls_) {
            QAction* action = menu->addAction(escapedForMenu(shownText(url)));
            // The address is captured by value, since urls_ may be replaced while the action
            // exists.
            connect(action, &QAction::triggered, this, [url] { open(url); });
        }
    }
    setVisible(!urls_.empty());
}

QString DetectedLinksView::labelText() const {
    if (urls_.empty()) return {};
    // The single address comes from the URL and not from the button, whose text has its "&"
    // doubled.
    return urls_.size() == 1 ? shownText(urls_.front()) : menuButton_->text();
}

QWidget* DetectedLinksView::singleLink() const {
    return singleButton_;
}

} // namespace runyard
