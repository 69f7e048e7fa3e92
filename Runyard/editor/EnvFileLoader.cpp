/*
 * Finds the .env files of a folder, reads them under strict limits and parses them into variables.
 * loadAll runs the whole path: candidateFiles lists what exists, readTextFile returns text or
 * none, parse splits it into lines and parseValue cleans each value. A file that cannot be read is
 * skipped, so one bad file does not stop the others.
 */
#include "Runyard/editor/EnvFileLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include "Runyard/design/HorizontalSpace.h"
#include "shared/text/HorizontalSpace.h"

namespace runyard::editor::EnvFileLoader {

const QStringList& candidateNames() {
    static const QStringList names{".env", ".env.local", ".env.development", ".env.production"};
    return names;
}

QString expandTilde(const QString& path) {
    if (path == u"~") return QDir::homePath();
    // Keeping the slash turns "~/app" into the home path plus "/app"; "~bob/app" is returned
    // unchanged.
    if (path.startsWith(u"~/")) return QDir::homePath() + path.mid(1);
    return path;
}

QStringList candidateFiles(const QString& directory) {
    const QString base = expandTilde(directory);
    QStringList found;
    for (const QString& name : candidateNames()) {
        const QString path = base.endsWith(u'/') ? base + name : base + u'/' + name;
        struct stat info {};
        // stat follows links, so a dangling link is left out, while a folder named ".env" is
        // listed and later turned down by readTextFile.
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) found.push_back(path);
    }
    return found;
}

std::optional<QString> readTextFile(const QString& path) {
    const QByteArray encoded = QFile::encodeName(expandTilde(path));
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The file type is checked afterwards on the
    // descriptor.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Testing the descriptor instead of the path means that the file checked is the one read, even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maximumFileSize) return std::nullopt;

    QByteArray bytes;
    // The extra byte reveals growth past the limit after the size check: reading 1048577 bytes
    // exceeds 1048576 and the file is refused.
    bytes.resize(qsizetype(maximumFileSize) + 1);
    qsizetype used = 0;
    while (used < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
        if (n < 0) {
            // A signal interrupted the read before data arrived; trying again loses nothing.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        used += n;
    }
    if (used > maximumFileSize) return std::nullopt; // grew while being read
    bytes.truncate(used);

    // Stateless makes a character cut off at the end of the file an error instead of a remainder
    // held for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    // A mark left in place would become part of the first key.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

QString parseValue(const QString& rawValue) {
    if (rawValue.isEmpty()) return {};
    // With fewer than two characters, a lone quote would match as both first and last.
    if (rawValue.size() >= 2) {
        const QChar first = rawValue.front();
        const QChar last = rawValue.back();
        if ((first == u'"' && last == u'"') || (first == u'\'' && last == u'\''))
            return rawValue.mid(1, rawValue.size() - 2);
    }
    // The space is required: "a#b" stays whole, while "a  # note" is cut to "a " and then trimmed
    // to "a". Fully quoted values have returned already, so a " #" inside them survives.
    const qsizetype comment = rawValue.indexOf(u" #");
    if (comment >= 0) {
        QString value = rawValue.left(comment);
        qsizetype end = value.size();
        while (end > 0 && text::isHorizontalSpace(value.at(end - 1).unicode()))
            --end;
        value.truncate(end);
        return value;
    }
    return rawValue;
}

EnvironmentVariables parse(const QString& text) {
    EnvironmentVariables variables;
    for (QStringView line : QStringView(text).split(u'\n')) {
        while (!line.isEmpty() && line.front() == u'\r')
            line = line.mid(1);
        while (!line.isEmpty() && line.back() == u'\r')
            line.chop(1);
        QString trimmed = design::trimHorizontalSpace(line.toString());
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
        if (trimmed.startsWith(u"export ")) trimmed = design::trimHorizontalSpace(trimmed.mid(7));
        // The first "=" splits the line, so "URL=a=b" gives the key URL and the value "a=b".
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals < 0) continue;
        const QString key = design::trimHorizontalSpace(trimmed.left(equals));
        if (key.isEmpty()) continue;
        const QString value = parseValue(design::trimHorizontalSpace(trimmed.mid(equals + 1)));
        // A key repeated in the same text keeps its last value.
        variables[key.toStdString()] = value.toStdString();
    }
    return variables;
}

std::optional<EnvironmentVariables> loadAll(const QString& directory) {
    const QStringList files = candidateFiles(directory);
    if (files.isEmpty()) return std::nullopt;
    EnvironmentVariables merged;
    for (const QString& file : files) {
        const std::optional<QString> text = readTextFile(file);
        if (!text) continue;
        // Files come in candidate order, so A=1 in .env and A=2 in .env.local merge to A=2.
        for (auto& [key, value] : parse(*text))
            merged[key] = value;
    }
    if (merged.empty()) return std::nullopt;
    return merged;
}

} // namespace runyard::editor::EnvFileLoader
