/*
 * Finds an icon by trying sources in order and moving on when one gives a null icon. A built-in
 * terminal goes from desktop entry to program name to a generic terminal icon; a custom one has a
 * single source, chosen by its path's extension.
 */
#include "Runyard/integrations/TerminalIcon.h"

#include <QFileInfo>

#include "Runyard/integrations/DesktopEntry.h"

namespace runyard {

namespace {

QIcon iconNamed(const QString& icon) {
    if (icon.isEmpty()) return {};
    // An absolute path must be an existing file; otherwise the null icon returned here lets the
    // caller try its next source.
    if (icon.startsWith(u'/')) return QFileInfo(icon).isFile() ? QIcon(icon) : QIcon();
    return QIcon::fromTheme(icon);
}

QIcon desktopEntryIcon(const std::filesystem::path& file) {
    auto entry = DesktopEntry::read(file);
    return entry ? iconNamed(entry->icon) : QIcon();
}

} // namespace

QIcon terminalIcon(const TerminalChoice& choice) {
    if (choice.isBuiltIn()) {
        SupportedTerminal terminal = choice.builtInTerminal();
        if (auto entry = desktopEntryFor(terminal)) {
            QIcon icon = desktopEntryIcon(*entry);
            if (!icon.isNull()) return icon;
        }
        if (auto program = linuxProgram(terminal)) {
            QIcon icon = QIcon::fromTheme(QString::fromUtf8(program->data(), qsizetype(program->size())));
            if (!icon.isNull()) return icon;
        }
        return QIcon::fromTheme(QStringLiteral("utilities-terminal"));
    }
    auto url = choice.appURL();
    if (!url) return {};
    if (url->extension() == ".desktop") return desktopEntryIcon(*url);
    return QIcon::fromTheme(QString::fromStdString(url->filename().string()));
}

} // namespace runyard
