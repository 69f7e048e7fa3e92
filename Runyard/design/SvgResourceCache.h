#pragma once
// The SVG drawings of one folder of the app's icon resources, each loaded once on first use. Names
// come from stored data and may be anything: only lower-case letters, digits and one separator
// character name a drawing, and only a bounded number of misses is remembered. The owner registers the
// resources before its first lookup. Main thread only.
#include <QChar>
#include <QHash>
#include <QString>
#include <memory>

class QSvgRenderer;

namespace runyard::design {

class SvgResourceCache {
  public:
    // `folder` like ":/glyphs/"; `separator` is the one punctuation character names may hold.
    SvgResourceCache(QString folder, QChar separator);
    ~SvgResourceCache();

    // The drawing called `name`, or null when there is none.
    QSvgRenderer* renderer(const QString& name);

  private:
    bool isWellFormed(const QString& name) const;

    QString folder_;
    QChar separator_;
    QHash<QString, std::shared_ptr<QSvgRenderer>> renderers_;
};

} // namespace runyard::design
