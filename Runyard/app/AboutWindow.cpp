/*
 * Builds the About window in code and keeps one of it on show at a time. The controller's show()
 * either raises the window that is already visible or makes a new one, centres it with
 * centreWindow() and then shows it, so the window does not jump after it appears. Closing deletes
 * the window, which empties the controller's QPointer without any signal between the two. The icon
 * comes from the application when it has one and is otherwise painted at the screen's pixel ratio.
 */
#include "Runyard/app/AboutWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include "Runyard/design/Colors.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"
#include "Runyard/integrations/AppVersion.h"

namespace runyard {

// A window of fixed size: a title and a close button, never Maximise or Minimise (without the
// customise hint a window manager shows its default buttons whatever the other hints say).
AboutWindow::AboutWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // Closing frees the window, so the controller's QPointer becomes null and the next show()
    // starts afresh. The controller makes the window without a parent, so nothing else would free
    // it on close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Runyard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignHCenter);

    auto* icon = new QLabel(this);
    icon->setPixmap(appIcon(128, devicePixelRatioF()));
    // An icon may yield a pixmap smaller than asked for; the fixed size keeps the layout the same
    // and the alignment centres what came back.
    icon->setFixedSize(128, 128);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto* name = new QLabel(QStringLiteral("Runyard"), this);
    name->setFont(design::systemFont(24, QFont::Bold));
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);

    auto* version = new QLabel(versionText(), this);
    version->setTextFormat(Qt::PlainText);
    version->setAlignment(Qt::AlignCenter);
    QPalette secondary = version->palette();
    secondary.setColor(QPalette::WindowText, design::Color::secondaryText());
    version->setPalette(secondary);
    column->addWidget(version);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    setFixedWidth(contentWidth);
    // Taken last, because the size hint counts the rows already in the layout.
    setFixedHeight(sizeHint().height());
}

QString AboutWindow::versionText() {
    return QStringLiteral("Version ") + versionAndBuild();
}

QPixmap AboutWindow::appIcon(int size, qreal dpr) {
    const QIcon windowIcon = QApplication::windowIcon();
    if (!windowIcon.isNull()) return windowIcon.pixmap(QSize(size, size), dpr);
    // The pixmap is allocated in device pixels, yet painting uses logical units once the ratio is
    // set: size 128 at ratio 2 gives 256 x 256 pixels drawn on as 0 to 128.
    QPixmap pixmap(QSize(qRound(size * dpr), qRound(size * dpr)));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    // Everything scales with `size`: at 128 the tile starts at 7.68 and is 112.64 wide, its
    // outline is 2 thick, and the glyph, inset by 25.6 on each side, gets a square of 61.44.
    const QRectF box(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
    tile.addRoundedRect(box, size * 0.2, size * 0.2);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, QColor(58, 58, 64));
    fill.setColorAt(1, QColor(28, 28, 32));
    painter.fillPath(tile, fill);
    painter.setPen(QPen(design::withOpacity(design::Color::primaryText(), 0.15), size / 64.0));
    painter.drawPath(tile);
    design::paintGlyph(&painter, box.adjusted(size * 0.2, size * 0.2, -size * 0.2, -size * 0.2), QStringLiteral("terminal"),
                       design::Color::accentGreen());
    return pixmap;
}

void centreWindow(QWidget* window, const QWidget* over) {
    window->adjustSize();
    // Before its first show a window may have no frame yet, so the larger of frame and content is
    // used in each direction.
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    QRect area;
    if (over && over->isVisible() && !over->isMinimized())
        area = over->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (!area.isValid()) return;
    // A window of 400 x 300 over a frame at (100, 50) of 1000 x 700 goes to (399, 249), as QRect's
    // integer centre is (599, 399).
    window->move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
}

void AboutWindowController::show(QWidget* mainWindow) {
    // Deletion on close is deferred to the event loop, so a window just closed can still be
    // non-null here; the visibility test keeps it from being raised.
    if (window_ && window_->isVisible()) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    window_ = new AboutWindow;
    centreWindow(window_, mainWindow);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace runyard
