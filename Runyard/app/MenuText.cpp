#include "Runyard/app/MenuText.h"

#include <QTextBoundaryFinder>

namespace runyard::menutext {

QString escaped(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            result += QStringLiteral("&&");
        else if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            result += u' ';
        else
            result += c;
    }
    return result;
}

QString shortName(const std::string& displayName) {
    const QString name = QString::fromStdString(displayName);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    int count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == 27) cut = finder.position();
        if (count > 30) return name.left(cut) + QStringLiteral("...");
    }
    return name;
}

} // namespace runyard::menutext
