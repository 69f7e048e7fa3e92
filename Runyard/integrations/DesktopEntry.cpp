/*
 * Turns the text of a .desktop file into a DesktopEntry and later turns its Exec words into an
 * argument list. read() bounds the size and checks the encoding, then hands the text to parse(),
 * which undoes the value escapes first and splits Exec into words second. command() works on those
 * stored words, so files are put in after the splitting and a path with spaces stays one argument.
 */
#include "Runyard/integrations/DesktopEntry.h"

#include <QFile>
#include <QStringDecoder>

namespace runyard {

namespace {

constexpr qint64 maximumFileSize = 256 * 1024;

// A key file value with its escapes (\s \n \t \r \\) undone.
QString unescapeValue(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        default: out += u'\\'; out += next; break; // kept for the Exec quoting rules
        }
    }
    return out;
}

// The Exec value's words: double quotes group, a backslash escapes the next character.
QStringList splitExec(const QString& value) {
    QStringList words;
    QString current;
    bool started = false;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size()) {
            current += value[++i];
            started = true;
        } else if (c == u'"') {
            quoted = !quoted;
            // A quote starts a word by itself, so `""` gives an empty word instead of vanishing.
            started = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (started) words << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    // The last word has no blank after it to end it; text behind an unclosed quote also ends up
    // here.
    if (started) words << current;
    return words;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const std::filesystem::path& file) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly) || in.size() > maximumFileSize) return std::nullopt;
    // Asking for one byte past the limit catches a file that grew after the size() check or that
    // reports no size.
    QByteArray bytes = in.read(maximumFileSize + 1);
    if (bytes.size() > maximumFileSize) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return parse(text);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QString& text) {
    DesktopEntry entry;
    bool inEntry = false;
    bool sawEntry = false;
    bool sawExec = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // Each group header sets this anew, so keys of later groups, such as desktop actions,
            // are not taken for the entry's own.
            inEntry = line == u"[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry) continue;
        qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) continue;
        QStringView key = line.left(equals).trimmed();
        QString value = unescapeValue(line.mid(equals + 1).trimmed());
        // The first non-empty Name and the first Exec win, the last Icon wins, and MimeType lines
        // add up. A localized key such as `Name[de]` matches none of these.
        if (key == u"Name" && entry.name.isEmpty()) {
            entry.name = value;
        } else if (key == u"Icon") {
            entry.icon = value;
        } else if (key == u"Exec" && !sawExec) {
            entry.exec = splitExec(value);
            sawExec = true;
        } else if (key == u"MimeType") {
            for (const QString& type : value.split(u';', Qt::SkipEmptyParts))
                entry.mimeTypes << type.trimmed();
        }
    }
    // An Exec line without words counts as missing, so a returned entry has at least one word.
    if (!sawEntry || entry.exec.isEmpty()) return std::nullopt;
    return entry;
}

QStringList DesktopEntry::command(const QStringList& files, bool* usedFiles) const {
    QStringList words;
    bool used = false;
    for (const QString& word : exec) {
        if (word == u"%f" || word == u"%u") {
            used = true;
            // With the files a and b, `%f` adds only a, while `%F` below adds a and b as separate
            // arguments.
            if (!files.isEmpty()) words << files.front();
            continue;
        }
        if (word == u"%F" || word == u"%U") {
            used = true;
            words << files;
            continue;
        }
        QString out;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'%' || i + 1 == word.size()) {
                out += word[i];
                continue;
            }
            // Taking both characters at once keeps `%%f` as a literal `%f`. Inside a longer word
            // `%f` is filled in place: `--open=%f` with /tmp/x gives `--open=/tmp/x`.
            QChar code = word[++i];
            if (code == u'%') {
                out += u'%';
            } else if ((code == u'f' || code == u'u') && !files.isEmpty()) {
                used = true;
                out += files.front();
            }
            // Every other code (%i, %c, %k and the deprecated ones) is removed.
        }
        // A word that held nothing but a removed code, such as `%i`, must not become an empty
        // argument.
        if (!out.isEmpty()) words << out;
    }
    if (usedFiles) *usedFiles = used;
    return words;
}

bool DesktopEntry::opensShellScripts() const {
    static const QStringList scriptTypes = {"application/x-shellscript", "text/x-shellscript", "text/x-sh",
                                            "application/x-sh"};
    for (const QString& type : mimeTypes)
        if (scriptTypes.contains(type)) return true;
    return false;
}

} // namespace runyard
