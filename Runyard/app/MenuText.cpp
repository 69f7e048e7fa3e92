/*
 * Prepares text for menus: one function flattens and escapes it, the other cuts long names between
 * whole graphemes, never inside one.
 */
#include "Runyard/app/MenuText.h"

#include <QTextBoundaryFinder>

#include "Runyard/design/menus/MenuBuilder.h"

namespace runyard::menutext {

QString escaped(const QString& text) {
    QString flat = text;
    for (QChar& c : flat)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return design::menuTitleText(flat);
}

QString shortName(const std::string& displayName) {
    const QString name = QString::fromStdString(displayName);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    int count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == 27) cut = finder.position();
        // With 31 graphemes the cut was noted after the 27th, giving 27 plus three dots; exactly
        // 30 come back whole.
        if (count > 30) return name.left(cut) + QStringLiteral("...");
    }
    return name;
}

} // namespace runyard::menutext
