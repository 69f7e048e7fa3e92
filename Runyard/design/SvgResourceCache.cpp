/*
 * Loads SVG drawings by name and keeps a renderer for each. A lookup tries the table first, then
 * checks the name before it becomes part of a path.
 */
#include "Runyard/design/SvgResourceCache.h"

#include <QFile>
#include <QSvgRenderer>

namespace runyard::design {

SvgResourceCache::SvgResourceCache(QString folder, QChar separator)
    : folder_(std::move(folder)), separator_(separator) {}

SvgResourceCache::~SvgResourceCache() = default;

bool SvgResourceCache::isWellFormed(const QString& name) const {
    if (name.isEmpty() || name.size() > 80) return false;
    for (QChar c : name)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == separator_)) return false;
    return true;
}

QSvgRenderer* SvgResourceCache::renderer(const QString& name) {
    auto found = renderers_.constFind(name);
    // A stored null counts as found, so a remembered miss does not touch the resources again.
    if (found != renderers_.constEnd()) return found->get();
    std::shared_ptr<QSvgRenderer> loaded;
    if (isWellFormed(name)) {
        const QString path = folder_ + name + QStringLiteral(".svg");
        if (QFile::exists(path)) {
            loaded = std::make_shared<QSvgRenderer>(path);
            if (!loaded->isValid()) loaded.reset();
        }
    }
    // Misses are remembered too, but only a bounded number of them.
    if (loaded || renderers_.size() < 256) renderers_.insert(name, loaded);
    // The cache keeps ownership: a loaded drawing is always stored above, so the pointer outlives
    // this call.
    return loaded.get();
}

} // namespace runyard::design
