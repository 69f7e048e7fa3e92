// Draws every glyph (in the secondary and primary colours, and tinted) and every command type's icon
// at 16, 20 and 32 px, at device pixel ratio 1 and 2, on the app's window background, into one PNG.
// Usage: design_icon_sheet [output.png]   (default /tmp/runyard-icon-sheet.png)
#include <QApplication>
#include <QImage>
#include <QPainter>

#include "Runyard/design/AppStyle.h"
#include "Runyard/design/Badges.h"
#include "Runyard/design/Colors.h"
#include "Runyard/design/CommandIconResolver.h"
#include "Runyard/design/Fonts.h"
#include "Runyard/design/Glyphs.h"

using namespace runyard::design;

namespace {

constexpr int sizes[] = {16, 20, 32};
// Has to hold one drawRow: the icons start at 160 and take 16 + 10 + 20 + 10 + 32, so they end at
// 248. Another or larger size needs a wider cell, or it runs into the next one.
constexpr int cellWidth = 260;
constexpr int rowHeight = 40;

// Draws the label, then calls draw once per size with a square centred in the row. For y = 10 and
// size 16 the square's top is 10 + (40 - 16) / 2 = 22; the left edges are 160, 186 and 216. Pen
// and font are set on every call because draw works on the same painter and may leave others
// behind.
void drawRow(QPainter& p, int y, const QString& label, const std::function<void(const QRectF&)>& draw) {
    p.setPen(Color::secondaryText());
    p.setFont(systemFont(11));
    p.drawText(QRect(8, y, 150, rowHeight), Qt::AlignVCenter | Qt::AlignLeft, label);
    int x = 160;
    for (int size : sizes) {
        draw(QRectF(x, y + (rowHeight - size) / 2.0, size, size));
        x += size + 10;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Qt reads the variable when the application object is made, so it must be set before that. A
    // value already in the environment is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyAppStyle(app);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/runyard-icon-sheet.png");

    const QStringList glyphs = glyphNames();
    const auto types = allCommandTypes();
    // Both lists share one image, so the longer one sets its height.
    const int rows = std::max<int>(glyphs.size(), int(types.size()));
    const int columns = 2; // glyphs | command types
    for (qreal dpr : {1.0, 2.0}) {
        // The size in pixels is scaled by dpr, and the ratio set on the image keeps all drawing
        // coordinates the same in both passes. Each column is two cells wide: 2 x 260 x 2 = 1040
        // units, or 2080 pixels at ratio 2. The extra 20 leaves 10 above the first row and 10
        // below the last.
        QImage sheet(QSize(columns * cellWidth * 2, rows * rowHeight + 20) * dpr, QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(dpr);
        sheet.fill(Color::windowBackground());
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < glyphs.size(); ++i) {
            drawRow(p, 10 + i * rowHeight, glyphs[i], [&](const QRectF& r) { paintGlyph(&p, r, glyphs[i], Color::secondaryText()); });
            // The shift to the second cell is undone by restore; otherwise it would add up from
            // row to row.
            p.save();
            p.translate(cellWidth, 0);
            drawRow(p, 10 + i * rowHeight, QString(), [&](const QRectF& r) {
                paintGlyph(&p, r, glyphs[i], i % 3 == 0 ? Color::systemGreen() : i % 3 == 1 ? Color::systemYellow() : Color::primaryText());
            });
            p.restore();
        }
        // Past both glyph cells, to x = 520. Nothing follows the command types, so this shift is
        // not undone.
        p.translate(2 * cellWidth, 0);
        for (size_t i = 0; i < types.size(); ++i) {
            const auto type = types[i];
            const QString label = displayName(type) + (assetName(type) ? QStringLiteral(" · ") + *assetName(type) : QString());
            drawRow(p, 10 + int(i) * rowHeight, label, [&](const QRectF& r) { paintCommandTypeIcon(&p, r, type, Color::secondaryText()); });
        }
        // Painting has to be finished before the image is saved.
        p.end();
        QString path = output;
        if (dpr != 1.0) path.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
        if (!sheet.save(path)) {
            fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        printf("wrote %s\n", qPrintable(path));
    }
    return 0;
}
